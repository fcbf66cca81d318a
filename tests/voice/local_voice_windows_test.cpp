// The local voice on SAPI 5. A machine with a Chinese voice speaks; one without (wine's SAPI
// has none, and its Speak is a stub) says why, within the voice's limit. Set
// LANHE_EXPECT_CHINESE_VOICE=1 on a Windows with a Chinese voice installed to require speech.
#include <windows.h>
// after windows.h
#include <objbase.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "text/encoding.h"
#include "voice/local_voice.h"
#include "wav_fields.h"

namespace lanhe {
namespace {

using Clock = std::chrono::steady_clock;

using testing::number_at;
using testing::seconds_of;

bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A voice entry of the system's that claims Chinese, for as long as it lives.
class ChineseVoiceEntry {
public:
    ChineseVoiceEntry() {
        HKEY attributes = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (KEY + L"\\Attributes").c_str(), 0, nullptr, 0,
                            KEY_WRITE, nullptr, &attributes, nullptr) != ERROR_SUCCESS)
            return;
        const wchar_t language[] = L"804";
        made_ = RegSetValueExW(attributes, L"Language", 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(language),
                               sizeof language) == ERROR_SUCCESS;
        RegCloseKey(attributes);
    }
    ~ChineseVoiceEntry() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, KEY.c_str()); }
    ChineseVoiceEntry(const ChineseVoiceEntry&) = delete;
    ChineseVoiceEntry& operator=(const ChineseVoiceEntry&) = delete;

    bool made() const { return made_; }

private:
    inline static const std::wstring KEY =
        L"SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\Lanhe Test Chinese Voice";
    bool made_ = false;
};

bool chinese_voice_expected() {
    const char* expected = std::getenv("LANHE_EXPECT_CHINESE_VOICE");
    return expected && std::strcmp(expected, "1") == 0;
}

TEST(LocalVoiceWindows, SpeaksOrSaysWhyNot) {
    Text fault = "left over";
    const auto start = Clock::now();
    const Bytes wav = local_voice_wav(gbk("微信收款到账一十二点五元，欢迎再次光临！"), &fault);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(25));
    if (wav.empty()) {
        std::cout << "the local voice cannot speak: " << fault << "\n";
        EXPECT_FALSE(fault.empty());
        EXPECT_EQ(fault.rfind("SAPI 5: ", 0), 0u) << fault;
        EXPECT_FALSE(chinese_voice_expected()) << fault;
        return;
    }
    EXPECT_TRUE(fault.empty()) << fault;
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(0, std::memcmp(wav.data(), "RIFF", 4));
    EXPECT_EQ(number_at(wav, 22, 2), 1u);  // mono
    EXPECT_GT(seconds_of(wav), 2.0);
    EXPECT_LT(seconds_of(wav), 15.0);
}

TEST(LocalVoiceWindows, NothingToSayIsNoFault) {
    for (const Text& text : {Text(), Text("   "), gbk("~~ ** ##")}) {
        Text fault = "left over";
        EXPECT_TRUE(local_voice_wav(text, &fault).empty()) << '"' << text << '"';
        EXPECT_TRUE(fault.empty()) << fault;
    }
}

// Wine's SAPI lists the voices but speaks with none of them (its Speak is a stub): a Chinese
// voice entered for the test is found, and the fault says which step failed.
TEST(LocalVoiceWindows, AChineseVoiceThatCannotSpeakIsReported) {
    if (!under_wine()) GTEST_SKIP() << "enters a voice into the machine's list: under wine only";
    const ChineseVoiceEntry entry;
    ASSERT_TRUE(entry.made());
    Text fault;
    EXPECT_TRUE(local_voice_wav(gbk("登陆成功"), &fault).empty());
    std::cout << "with a Chinese voice entered: " << fault << "\n";
    EXPECT_EQ(fault.rfind("SAPI 5: the ", 0), 0u) << fault;
}

// Threads whose COM is set up already, in either mode, and threads without it all get an
// answer of the same kind.
TEST(LocalVoiceWindows, EveryThreadGetsTheSameAnswer) {
    const Bytes first = local_voice_wav(gbk("登陆成功"));
    std::vector<std::future<Bytes>> speeches;
    for (const DWORD mode : {DWORD(COINIT_APARTMENTTHREADED), DWORD(COINIT_MULTITHREADED)}) {
        speeches.push_back(std::async(std::launch::async, [mode] {
            const HRESULT com = CoInitializeEx(nullptr, mode);
            Bytes wav = local_voice_wav(gbk("登陆成功"));
            if (SUCCEEDED(com)) CoUninitialize();
            return wav;
        }));
    }
    speeches.push_back(
        std::async(std::launch::async, [] { return local_voice_wav(gbk("登陆成功")); }));
    for (auto& speech : speeches) EXPECT_EQ(speech.get().empty(), first.empty());
}

}  // namespace
}  // namespace lanhe
