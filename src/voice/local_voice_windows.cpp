// The local voice on SAPI 5: a voice of the system's whose language is Chinese (PRC), speaking
// into a stream in memory, never to the loudspeaker (the program plays the samples itself).
#include <windows.h>
// after windows.h
#include <sapi.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "voice/local_voice.h"

namespace lanhe {

namespace {

using Microsoft::WRL::ComPtr;

constexpr int SAMPLE_RATE = 22050;
// Speech is made faster than it plays; a voice that has not finished a sentence by then is
// stuck, and the announcement goes on without it.
constexpr ULONG SPEAK_LIMIT_MS = 20000;
// The languages of a SAPI voice token are hexadecimal language ids: 804 is Chinese (PRC).
constexpr const wchar_t* CHINESE_VOICE = L"Language=804";
// The data format of a stream that holds a WAVEFORMATEX (sapi.h declares it, no library
// of mingw-w64 defines it).
constexpr GUID WAVE_FORMAT_DATA = {
    0xC31ADBAE, 0x527F, 0x4ff5, {0xA2, 0x30, 0xF6, 0x2B, 0xB6, 0x1F, 0xF7, 0x0C}};

// COM for the calling thread, in the mode it already has when it has one.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

Text failure(const char* what, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return Text("SAPI 5: ") + what + " (" + code + ")";
}

std::wstring wide(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), length);
    return text;
}

// Whether a voice's languages (hexadecimal ids, separated by ";") hold Chinese (PRC).
bool speaks_chinese(ISpObjectToken& token) {
    ComPtr<ISpDataKey> attributes;
    wchar_t* languages = nullptr;
    if (FAILED(token.OpenKey(L"Attributes", &attributes)) ||
        FAILED(attributes->GetStringValue(L"Language", &languages)))
        return false;
    std::wstring list = std::wstring(L";") + languages + L";";
    CoTaskMemFree(languages);
    CharUpperW(list.data());
    return list.find(L";804;") != std::wstring::npos;
}

// The first Chinese voice installed, or why there is none. The category is asked for Chinese
// voices, and each voice's languages are read as well, since not every SAPI (wine's) filters.
Text choose_chinese_voice(ISpVoice& voice) {
    ComPtr<ISpObjectTokenCategory> category;
    HRESULT result = CoCreateInstance(__uuidof(SpObjectTokenCategory), nullptr, CLSCTX_ALL,
                                      IID_PPV_ARGS(&category));
    if (SUCCEEDED(result)) result = category->SetId(SPCAT_VOICES, FALSE);
    ComPtr<IEnumSpObjectTokens> tokens;
    if (SUCCEEDED(result)) result = category->EnumTokens(CHINESE_VOICE, nullptr, &tokens);
    if (FAILED(result)) return failure("the installed voices cannot be listed", result);
    for (ComPtr<ISpObjectToken> token; tokens->Next(1, &token, nullptr) == S_OK; token.Reset()) {
        if (!speaks_chinese(*token.Get())) continue;
        result = voice.SetVoice(token.Get());
        return FAILED(result) ? failure("the Chinese voice cannot be chosen", result) : Text();
    }
    return "SAPI 5: no Chinese (zh-CN) voice is installed";
}

// A stream of 16-bit mono samples in memory that the voice speaks into.
HRESULT memory_output(ISpVoice& voice, ComPtr<IStream>& memory) {
    HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, &memory);
    ComPtr<ISpStream> stream;
    if (SUCCEEDED(result))
        result = CoCreateInstance(__uuidof(SpStream), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&stream));
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = SAMPLE_RATE;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = SAMPLE_RATE * 2;
    if (SUCCEEDED(result)) result = stream->SetBaseStream(memory.Get(), WAVE_FORMAT_DATA, &format);
    if (SUCCEEDED(result)) result = voice.SetOutput(stream.Get(), FALSE);
    return result;
}

std::vector<std::int16_t> samples_of(IStream& memory) {
    STATSTG stat{};
    HGLOBAL global = nullptr;
    if (FAILED(memory.Stat(&stat, STATFLAG_NONAME)) ||
        FAILED(GetHGlobalFromStream(&memory, &global)))
        return {};
    const auto size = static_cast<std::size_t>(stat.cbSize.QuadPart);
    std::vector<std::int16_t> samples(size / 2);
    if (const void* bytes = GlobalLock(global)) {
        std::memcpy(samples.data(), bytes, samples.size() * 2);
        GlobalUnlock(global);
    } else {
        samples.clear();
    }
    return samples;
}

}  // namespace

LocalSpeech speak_locally(const std::string& utf8) {
    LocalSpeech speech;
    const ComScope com;
    if (!com.usable()) {
        speech.fault = "SAPI 5: COM cannot be used on this thread";
        return speech;
    }
    ComPtr<ISpVoice> voice;
    HRESULT result = CoCreateInstance(__uuidof(SpVoice), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&voice));
    if (FAILED(result)) {
        speech.fault = failure("no speech engine", result);
        return speech;
    }
    if (speech.fault = choose_chinese_voice(*voice.Get()); !speech.fault.empty()) return speech;
    ComPtr<IStream> memory;
    if (result = memory_output(*voice.Get(), memory); FAILED(result)) {
        speech.fault = failure("the voice cannot speak into memory", result);
        return speech;
    }
    const std::wstring text = wide(utf8);
    result = voice->Speak(text.c_str(), SPF_ASYNC | SPF_IS_NOT_XML | SPF_PURGEBEFORESPEAK, nullptr);
    if (FAILED(result)) {
        speech.fault = failure("the voice cannot speak", result);
        return speech;
    }
    if (voice->WaitUntilDone(SPEAK_LIMIT_MS) != S_OK) {
        voice->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
        speech.fault = "SAPI 5: the voice did not finish within " +
                       std::to_string(SPEAK_LIMIT_MS / 1000) + " s";
        return speech;
    }
    speech.samples = samples_of(*memory.Get());
    if (speech.samples.empty())
        speech.fault = "SAPI 5: the voice made no sound";
    else
        speech.sample_rate = SAMPLE_RATE;
    return speech;
}

}  // namespace lanhe
