// The start-up's readers of what earlier runs left in the registry, fed thousands of odd
// values from a fixed seed in a scratch key standing for HKEY_LOCAL_MACHINE: values of every
// type and size, texts without their terminator or with NULs inside, folders, relative and
// device paths. None may crash a reader or pass for what it is not: a language the setup does
// not offer, an installed program that is no existing file, a previous log that is not
// beside a fully qualified path.
#include "installer/install_app_init.h"

#include <chrono>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "base/application.h"
#include "base/files.h"
#include "base/handles.h"
#include "base/version_info.h"
#include "fuzz_report.h"
#include "support/scratch.h"

namespace {

// Every case is drawn from one engine seeded with this value, so each run stores the same sequence
// of values and a failure recorded under a case number comes back the same way. The seed is also
// passed to the report.
constexpr unsigned kSeed = 107;
// Each case stores three values and runs every reader once on them. The test expects the report to
// count exactly this many cases.
constexpr int kCases = 2000;

// The third value each case stores or deletes lives under this key of the scratch root, beside the
// product's uninstall key.
constexpr wchar_t kPublisherKey[] = L"Software\\Tarvex";
constexpr wchar_t kPathValue[] = L"Verandel 7 Path";

// Every choice comes from the single engine `random_`, in the order the test calls `Value`,
// `Chance` and `Below`. Changing that order or the number of calls changes every later case drawn
// from the same seed.
class ValueFuzzer {
public:
    // The dictionary mixes the real program and folder with paths that must not pass for an
    // installed program: roots, relative and drive-relative names, device prefixes, quoted
    // commands, a text with a NUL inside, a 40000-character name, empty and blank texts, and a UNC
    // path.
    ValueFuzzer(unsigned seed, const std::wstring& exe, const std::wstring& folder) : random_(seed) {
        const std::wstring uninstaller = folder + L"\\Uninstall.exe";
        paths_ = {exe, folder, folder + L"\\", L"C:\\", L"C:\\windows", L"Verandel.exe", L"..\\Verandel.exe", L"C:Verandel.exe",
                  L"\\Verandel.exe", folder + L"\\Gone.exe", L"\\\\?\\" + exe, L"\\\\.\\NUL", exe + L"\" /S", L"\"" + exe + L"\"",
                  std::wstring(L"C:\\a") + L'\0' + L"b", L"C:\\" + std::wstring(40000, L'x'), L"", L" ", uninstaller,
                  L"\"" + uninstaller + L"\" /quiet", L"\"" + uninstaller, L"\"\"", L"\\\\server\\share\\Uninstall.exe"};
    }

    // A value's type and bytes: mostly a text of the dictionary, now and then anything.
    std::pair<DWORD, std::string> Value(bool number) {
        // These are the eight registry types a value may take when the first 70% choice does not
        // pick `REG_DWORD` or `REG_SZ`. The fallback may still pick that same type again.
        static const DWORD types[] = {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE,
                                      REG_DWORD_BIG_ENDIAN};
        // A number is stored as `REG_DWORD` in 70% of cases. A text is stored as `REG_SZ` in 70%
        // of cases. Otherwise either kind takes any type of the table, so a DWORD's bytes can
        // arrive as `REG_SZ` or `REG_BINARY`.
        DWORD type = number ? (Chance(0.7) ? REG_DWORD : types[Below(std::size(types))])
                            : (Chance(0.7) ? REG_SZ : types[Below(std::size(types))]);
        std::string bytes;
        if (number && Chance(0.8)) {
            // Of the four-byte numbers, 70% are small (0 to 25) and the rest are any 32-bit value.
            // They are stored in native byte order, as a `REG_DWORD` reader reads them.
            const DWORD value = Chance(0.7) ? static_cast<DWORD>(Below(26)) : static_cast<DWORD>(random_());
            bytes.assign(reinterpret_cast<const char*>(&value), sizeof value);
        } else if (!number && Chance(0.8)) {
            const std::wstring& text = paths_[Below(paths_.size())];
            // The UTF-16 bytes of the text, without a terminator. An empty dictionary entry yields
            // no bytes at all.
            bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
            if (Chance(0.8)) bytes.append(2, '\0');  // the terminator, usually
        } else {
            // The remaining 20% of either kind: 0 to 11 random bytes. With zero bytes, the value
            // exists but is empty.
            bytes.resize(Below(12));
            for (char& c : bytes) c = static_cast<char>(Below(256));
        }
        // Dropping one byte makes, for example, a four-byte DWORD three bytes long, or gives a
        // wide text an odd byte count.
        if (Chance(0.05) && !bytes.empty()) bytes.pop_back();  // an odd size
        return {type, bytes};
    }

    // `Below` returns a uniform index in [0, n-1]. For n == 0 it returns 0 instead of building a
    // distribution over (0, n-1), whose upper bound would wrap around. `Chance` is true with
    // probability `p`.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

private:
    std::mt19937 random_;
    std::vector<std::wstring> paths_;
};

// `Store` creates the key if needed. A value marked absent is deleted, so the readers find none. A
// present value is written with exactly its type and bytes; this code adds no terminator.
void Store(HKEY root, const std::wstring& key, const wchar_t* name, bool present, const std::pair<DWORD, std::string>& value) {
    tvx::unique_hkey opened;
    RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, opened.put(), nullptr);
    if (!present) {
        RegDeleteValueW(opened.get(), name);
        return;
    }
    RegSetValueExW(opened.get(), name, 0, value.first, reinterpret_cast<const BYTE*>(value.second.data()),
                   static_cast<DWORD>(value.second.size()));
}

// The size check comes first so that `text.size() - end.size()` cannot wrap around for a text
// shorter than the ending.
bool EndsWith(const std::wstring& text, std::wstring_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(StartupFuzz, OddRegistryValuesPassForNothingTheyAreNot) {
    tvx::product_code = kSetupProductCode;
    const tvx_test::scratch_key root;  // stands for HKEY_LOCAL_MACHINE
    const tvx_test::scratch_folder scratch;
    // The program and the uninstaller exist as files, so paths to them can rightly pass. Their
    // contents carry no version resource.
    const std::wstring folder = (scratch / L"Verandel 7").wstring();
    const std::wstring exe = folder + L"\\Verandel.exe";
    tvx_test::write_file(exe, "not a program, no version information");
    tvx_test::write_file(folder + L"\\Uninstall.exe", "not a program either");
    // The current folder is the program's folder, so the relative program name in the dictionary
    // would find an existing file. A reader must still refuse it as not fully qualified.
    const tvx_test::current_folder current(folder);  // where a relative path would be found
    ValueFuzzer fuzzer(kSeed, exe, folder);
    tvx_test::fuzz_report report("start-up registry", kSeed);
    for (int i = 0; i < kCases; ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        // The three values and both presence flags are drawn in this fixed order before anything
        // is stored. This keeps each case's draws the same from run to run.
        const auto language = fuzzer.Value(true);
        const auto uninstall = fuzzer.Value(false);
        const auto path = fuzzer.Value(false);
        const bool languagePresent = fuzzer.Chance(0.9), uninstallPresent = fuzzer.Chance(0.9);
        // Each case overwrites or deletes all three values, so nothing from the previous case is
        // left for the readers.
        Store(root.get(), ProductUninstallKey(), kStoredLanguageValue, languagePresent, language);
        Store(root.get(), ProductUninstallKey(), kUninstallStringValue, uninstallPresent, uninstall);
        Store(root.get(), kPublisherKey, kPathValue, fuzzer.Chance(0.9), path);
        // The user's default as the base library picks it: one of the offered languages.
        unsigned userDefault = static_cast<unsigned>(fuzzer.Below(21));
        while (!IsAcceptedLanguage(userDefault)) userDefault = (userDefault + 1) % 21;

        // Only the readers are timed, from here to the report.
        const auto start = std::chrono::steady_clock::now();
        int faults = 0;
        // `fault` both fails the test and counts the fault for this case's line of the report.
        const auto fault = [&](const char* what) {
            ADD_FAILURE() << what;
            ++faults;
        };
        // A stored language may come back only from a present `REG_DWORD` value of exactly four
        // bytes with the same bits. A four-byte `REG_BINARY` value or a three-byte DWORD must
        // yield none.
        const std::optional<DWORD> stored = ReadStoredLanguage(root.get());
        if (stored && !(languagePresent && language.first == REG_DWORD && language.second.size() == sizeof(DWORD) &&
                        std::memcmp(language.second.data(), &*stored, sizeof(DWORD)) == 0))
            fault("a language that was not stored as a DWORD");
        // Whatever was stored, the language in force must have setup texts. The chosen language is
        // either -1 or one the setup offers.
        const StartupLanguage chosen = ChooseStartupLanguage(static_cast<tvx::language>(userDefault), stored);
        const auto inForce = static_cast<unsigned>(chosen.inForce);
        if (!IsInstallerLanguage(inForce) || (chosen.chosen != -1 && !IsAcceptedLanguage(static_cast<unsigned>(chosen.chosen))))
            fault("a language in force without setup texts, or one not offered");

        // An empty result means no program was found. Anything else must be a fully qualified path
        // to an existing file.
        const std::wstring installed = ReadInstalledExePath(root.get());
        if (!installed.empty() && !(tvx::is_fully_qualified(installed) && tvx::is_existing_file(installed.c_str())))
            fault("an installed program that is no existing file named in full");
        // An empty result is replaced by a path that names no file, so the version is read from a
        // path that has no file.
        const tvx::version_info info(installed.empty() ? std::wstring(L"C:\\no such file") : installed);
        // The state is built from whether a program was found and whether any version could be
        // read. It feeds the folder shown below.
        const InstallState state = InstallStateOf(!installed.empty(), info.file_version() != 0, info.file_version());

        const std::optional<std::wstring> command = ReadUninstallString(root.get());
        // A missing uninstall string is passed as a null pointer. Every candidate log must be a
        // full path ending in `\Uninstall.ulog` with no NUL inside; dictionary texts with an
        // embedded NUL test that last rule.
        for (const std::wstring& candidate : OldUninstallLogCandidates(command ? &*command : nullptr, installed))
            if (!tvx::is_fully_qualified(candidate) || !EndsWith(candidate, L"\\Uninstall.ulog") ||
                candidate.find(L'\0') != std::wstring::npos)
                fault("a previous log looked for where no full path leads");
        // No folder is given, so the default comes from the state, the installed path and the
        // fallback passed in. It must be a full path in every state.
        const std::wstring folderShown = DefaultInstallFolder(state, L"", installed, L"C:\\Program Files");
        if (!tvx::is_fully_qualified(folderShown)) fault("an installation folder that is not a full path");

        // Cases are grouped in the report by two flags, which makes four possible outcomes.
        std::string outcome = installed.empty() ? "no program" : "program found";
        outcome += stored ? ", language stored" : ", no language";
        report.add(outcome, std::chrono::steady_clock::now() - start, faults);
    }
    report.print();
    // The count confirms that every case reached the report.
    EXPECT_EQ(report.cases(), kCases);
    EXPECT_EQ(report.faults(), 0);
}

}  // namespace
