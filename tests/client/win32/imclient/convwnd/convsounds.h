// The message sounds as a user has them, for the scope of a test: the sound
// scheme's message events name a short wave file, and the client's seams are
// the system's, so the sounds go to the system's player. The scheme's values
// and the seams come back at the end.
#ifndef CONVSOUNDS_H
#define CONVSOUNDS_H

#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <vector>

#include "core/clientseams.h"
#include "program/soundevents.h"
#include "settings/prefsreg.h"

namespace convlive {

class MessageSounds {
public:
    MessageSounds() : m_seams(g_clientSeams)
    {
        wchar_t folder[MAX_PATH] = L"";
        GetTempPathW(MAX_PATH, folder);
        wave = std::wstring(folder) + L"tq-message-" + std::to_wstring(GetCurrentProcessId()) + L".wav";
        WriteSilence(wave);
        for (const wchar_t *event : {L"TQ_MessageIn", L"TQ_FirstMessageIn", L"TQ_MessageOut"}) {
            Saved s{std::wstring(kSoundAppKey) + L"\\" + event + L"\\.current", _bstr_t(), false};
            s.had = ReadRegistryText(HKEY_CURRENT_USER, s.key.c_str(), nullptr, s.value);
            WriteRegistryText(HKEY_CURRENT_USER, s.key.c_str(), nullptr, wave.c_str());
            m_saved.push_back(s);
        }
        ResetClientSeams();
    }
    ~MessageSounds()
    {
        g_clientSeams = m_seams;
        for (const Saved &s : m_saved) {
            if (s.had)
                WriteRegistryText(HKEY_CURRENT_USER, s.key.c_str(), nullptr, s.value.length() ? (const wchar_t *)s.value : L"");
            else
                RegDeleteKeyValueW(HKEY_CURRENT_USER, s.key.c_str(), nullptr);
        }
        DeleteFileW(wave.c_str());
    }
    MessageSounds(const MessageSounds &) = delete;
    MessageSounds &operator=(const MessageSounds &) = delete;

    std::wstring wave;

private:
    struct Saved {
        std::wstring key;
        _bstr_t value;
        bool had;
    };
    // A tenth of a second of silence: 8 kHz, 8-bit mono PCM.
    static void WriteSilence(const std::wstring &path)
    {
        const DWORD samples = 800, rate = 8000;
        std::vector<unsigned char> file;
        auto bytes = [&](const void *p, size_t n) { file.insert(file.end(), (const unsigned char *)p, (const unsigned char *)p + n); };
        auto dword = [&](DWORD v) { bytes(&v, 4); };
        auto word = [&](WORD v) { bytes(&v, 2); };
        bytes("RIFF", 4);
        dword(36 + samples);
        bytes("WAVEfmt ", 8);
        dword(16);
        word(WAVE_FORMAT_PCM);
        word(1);
        dword(rate);
        dword(rate);
        word(1);
        word(8);
        bytes("data", 4);
        dword(samples);
        file.insert(file.end(), samples, 0x80);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        if (h != INVALID_HANDLE_VALUE) {
            WriteFile(h, file.data(), (DWORD)file.size(), &written, nullptr);
            CloseHandle(h);
        }
    }

    ClientSeams m_seams;
    std::vector<Saved> m_saved;
};

} // namespace convlive

#endif
