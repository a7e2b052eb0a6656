// Writes the regional settings a Windows program's thread gets, as
// GetLocaleInfoW gives them, for the whole-program cases of the Windows
// build: under Wine they follow LC_ALL, LC_MESSAGES or LANG, and the cases
// compare the timestamps the window shows against them.
//
//   pwbatch_localeinfo FILE
//
// FILE gets one NAME=VALUE line (UTF-8) per setting.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    }
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: pwbatch_localeinfo FILE\n", stderr);
        return 2;
    }
    const struct {
        const char* name;
        LCTYPE type;
    } settings[] = {
        {"LOCALE_SNAME", LOCALE_SNAME},     {"LOCALE_SSHORTDATE", LOCALE_SSHORTDATE},
        {"LOCALE_STIME", LOCALE_STIME},     {"LOCALE_ITIME", LOCALE_ITIME},
        {"LOCALE_ITLZERO", LOCALE_ITLZERO}, {"LOCALE_ITIMEMARKPOSN", LOCALE_ITIMEMARKPOSN},
        {"LOCALE_S1159", LOCALE_S1159},     {"LOCALE_S2359", LOCALE_S2359},
    };
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) {
        std::fputs("pwbatch_localeinfo: the file cannot be written\n", stderr);
        return 1;
    }
    const LCID locale = GetThreadLocale();
    for (const auto& setting : settings) {
        wchar_t value[128] = {};
        if (GetLocaleInfoW(locale, setting.type, value, 128) == 0) {
            std::fclose(out);
            std::fprintf(stderr, "pwbatch_localeinfo: %s cannot be read\n", setting.name);
            return 1;
        }
        std::fprintf(out, "%s=%s\n", setting.name, utf8(value).c_str());
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
