/*
 * Keeps clips as WAV files and checks them against a manifest held in memory as entries_. The
 * constructor loads the manifest, clip() compares a file with its entry before handing out sound,
 * and keep() writes the file, then sets the entry, then writes the whole manifest again. missing()
 * puts each known text through clip(), so a clip that would not be played is one that is listed
 * for fetching. entries_ changes in the constructor and keep() alone, with no lock.
 */
#include "voice/clip_cache.h"

#include <filesystem>
#include <string>

#include "platform/file_names.h"
#include "text/encoding.h"
#include "text/md5.h"
#include "voice/audio_files.h"
#include "voice/clip_words.h"

namespace lanhe {
namespace {

constexpr const char* MANIFEST = "manifest.txt";
constexpr const char* MANIFEST_HEAD =
    "# lanhe-monitor clips: md5 of the audio, format, text (UTF-8), one clip a line\n";
// A manifest or clip larger than these is not one the program wrote.
constexpr std::size_t LARGEST_MANIFEST = 64 * 1024;
constexpr std::size_t LARGEST_CLIP = 4 * 1024 * 1024;

Text format_of(const Pcm& pcm) {
    return "wav/" + std::to_string(pcm.rate) + "/16/mono";
}

Bytes bytes_of(const Text& text) {
    return Bytes(text.begin(), text.end());
}

// The folder is the user's own: clips played aloud must not be put there by anyone else.
bool make_private_folder(const Text& folder) {
    namespace fs = std::filesystem;
    const fs::path path = file_name_from_text(folder);
    std::error_code error;
    fs::create_directories(path, error);
    // What counts is that a folder stands there now, whether it was just made or existed before.
    if (!fs::is_directory(path, error)) return false;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, error);
    return true;
}

}  // namespace

Text clip_folder(const Text& root, const ClipVoice& voice) {
    return root + "per" + std::to_string(voice.per) + "-spd" + std::to_string(voice.spd) + "-pit" +
           std::to_string(voice.pit) + "-vol" + std::to_string(voice.vol) + "/";
}

ClipCache::ClipCache(Text folder) : folder_(std::move(folder)) {
    const Bytes manifest = read_whole_file(folder_ + MANIFEST);
    // Leaves no entries, so every clip counts as missing and is due to be fetched again.
    if (manifest.size() > LARGEST_MANIFEST) return;
    const Text text(manifest.begin(), manifest.end());
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == Text::npos) end = text.size();
        const Text line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find('\t');
        const std::size_t second = first == Text::npos ? Text::npos : line.find('\t', first + 1);
        if (line.starts_with("#") || second == Text::npos) continue;
        // With tabs at 32 and 50 the MD5 is characters 0 to 31, the format 33 to 49 and the text
        // all from 51. A repeated text takes its last line's entry.
        entries_[utf8_to_gbk(line.substr(second + 1))] = {
            line.substr(0, first), line.substr(first + 1, second - first - 1)};
    }
}

Text ClipCache::file_of(const Text& text) const {
    return folder_ + md5_hex(bytes_of(text)) + ".wav";
}

std::optional<Pcm> ClipCache::clip(const Text& text) const {
    const auto entry = entries_.find(text);
    if (entry == entries_.end()) return std::nullopt;
    const Bytes wav = read_whole_file(file_of(text));
    if (wav.empty() || wav.size() > LARGEST_CLIP || md5_hex(wav) != entry->second.md5)
        return std::nullopt;
    std::optional<Pcm> pcm = read_wav(wav);
    if (!pcm || format_of(*pcm) != entry->second.format) return std::nullopt;
    return pcm;
}

bool ClipCache::keep(const Text& text, const Bytes& wav) {
    const std::optional<Pcm> pcm = read_wav(wav);
    if (!pcm || wav.size() > LARGEST_CLIP || !make_private_folder(folder_) ||
        !write_whole_file(file_of(text), wav))
        return false;
    // Set only after the audio is written, so a failed write leaves the earlier entry. If the
    // program ends before the manifest follows, changed audio does not match the old MD5 and the
    // clip is listed as missing.
    entries_[text] = {md5_hex(wav), format_of(*pcm)};
    return write_manifest();
}

bool ClipCache::write_manifest() const {
    Text manifest = MANIFEST_HEAD;
    for (const auto& [text, entry] : entries_)
        manifest += entry.md5 + "\t" + entry.format + "\t" + gbk_to_utf8(text) + "\n";
    return write_whole_file(folder_ + MANIFEST, bytes_of(manifest));
}

std::vector<Text> ClipCache::missing() const {
    std::vector<Text> missing;
    for (const Text& text : clip_texts())
        if (!clip(text)) missing.push_back(text);
    return missing;
}

}  // namespace lanhe
