// The JSON reader with a hostile reply: parse it, walk what came out the way the session reads
// replies, write it back and read that again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "script/json_object.h"

namespace {

using lanhe::JsonObject;
using lanhe::Text;

// Every member of the value at `path`, and every element of a list, to a few levels.
void walk(const JsonObject& document, const Text& path, int depth) {
    document.type_of(path);
    document.get_text(path);
    document.get_text(path, true);
    document.get_number(path);
    if (depth == 0) return;
    std::vector<Text> keys;
    document.list_keys(keys, path);
    for (const Text& key : keys) walk(document, path.empty() ? key : path + "." + key, depth - 1);
    const int elements = document.count(path);
    for (int i = 0; i < elements && i < 8; ++i) {
        document.get_element_text(i, path);
        walk(document, path + "[" + std::to_string(i) + "]", depth - 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lanhe::fuzz::FuzzInput input(data, size);
    const Text path =
        input.piece();  // a path as the program writes them, e.g. "SyncKey.List[0].Key"
    const Text reply = input.rest();

    JsonObject document;
    if (!document.parse(reply)) return 0;
    walk(document, "", 3);
    document.get_text(path);
    document.count(path);
    document.has_member(path);
    document.get_object(path).to_json();

    // What the writer makes of it reads back the same.
    const Text written = document.to_json();
    JsonObject again;
    if (!again.parse(written) || again.to_json() != written) __builtin_trap();

    JsonObject changed = document.copy();
    changed.set_member(path, reply, true);
    changed.set_member(path, reply);
    changed.push(reply, path);
    changed.to_json();
    return 0;
}
