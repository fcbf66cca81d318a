// The receipt notice parser with a hostile message content.
#include <cstddef>
#include <cstdint>

#include "monitor/receipt_notice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lanhe::Text content(reinterpret_cast<const char*>(data), size);
    const lanhe::ReceiptNotice notice = lanhe::parse_receipt(content);
    // Every field but the time (which a stamp becomes) is cut out of the content.
    for (const lanhe::Text* field :
         {&notice.amount, &notice.remark, &notice.summary, &notice.match_code}) {
        if (field->size() > content.size()) __builtin_trap();
    }
    return 0;
}
