// The version-information reader fed thousands of version blocks from a fixed seed, sound and
// damaged (lengths that claim more or less than there is, flipped bits, blocks cut short or
// grown), each at the very end of readable memory: a read past a block faults, and whatever
// the reader answers must come from inside the block. A sound block answers what it holds.
#include "base/version_info.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/fuzz_report.h"
#include "support/guarded_buffer.h"
#include "support/version_block.h"

namespace {

using tvx_test::version_node;

// A fixed seed makes every case repeatable; the report prints it with the results.
constexpr unsigned kSeed = 3206;
constexpr int kCases = 20000;

// The names queried of each block; Block::expected is indexed in this order.
const wchar_t* const kNames[] = {L"ProductName", L"ProductVersion", L"LegalCopyright", L"SpecialBuild", L"Comments"};

struct Block {
    std::string bytes;
    // True for a block left undamaged, the only kind whose answers are compared with what it
    // holds.
    bool sound = false;
    std::uint64_t version = 0;
    std::vector<std::wstring> expected;  // by kNames: what the first UTF-16 translation holds
};

class BlockFuzzer {
public:
    explicit BlockFuzzer(unsigned seed) : random_(seed) {}

    Block Next() {
        Block block;
        // mt19937 gives 32 bits per draw, so two draws fill the 64-bit version, the first one
        // high.
        block.version = (std::uint64_t{static_cast<std::uint32_t>(random_())} << 32) | random_();
        block.expected.assign(std::size(kNames), L"");
        // Zero to three translations, the language 0x0409 half the time and any value otherwise,
        // the code page 1200 seven times in ten, else 1252; duplicates may occur.
        std::vector<std::pair<WORD, WORD>> translations;
        for (std::size_t n = Below(4); n > 0; --n)
            translations.emplace_back(Chance(0.5) ? 0x0409 : static_cast<WORD>(Below(0x10000)), Chance(0.7) ? 1200 : 1252);
        version_node strings{L"StringFileInfo", "", true, {}};
        for (const auto& [language, code_page] : translations) {
            if (Chance(0.1)) continue;  // a translation without its table
            version_node table{Key(language, code_page), "", true, {}};
            for (const wchar_t* name : kNames)
                if (Chance(0.6)) table.children.push_back({name, tvx_test::text_value(Text()), true, {}});
            strings.children.push_back(std::move(table));
        }
        // The first UTF-16 translation's table, the first of its key, answers.
        const auto unicode = std::find_if(translations.begin(), translations.end(),
                                          [](const auto& t) { return t.second == 1200; });
        if (unicode != translations.end()) {
            const std::wstring key = Key(unicode->first, unicode->second);
            const auto table = std::find_if(strings.children.begin(), strings.children.end(),
                                            [&](const version_node& t) { return t.key == key; });
            // The table can be missing, skipped above, and then every expected string stays empty.
            if (table != strings.children.end())
                for (const version_node& value : table->children)
                    block.expected[std::find(std::begin(kNames), std::end(kNames), value.key) - std::begin(kNames)] =
                        Decoded(value.value);
        }
        // The Translation list names every translation, including those whose table was skipped.
        version_node var{L"VarFileInfo", "", true, {{L"Translation", tvx_test::translation_value(translations), false, {}}}};
        version_node root{L"VS_VERSION_INFO", tvx_test::fixed_value(block.version, static_cast<DWORD>(Below(64))),
                          false, {}};
        // The two children come in either order, so the reader cannot depend on their order.
        if (Chance(0.5)) root.children = {var, strings};
        else root.children = {strings, var};
        block.bytes = tvx_test::node_bytes(root);
        block.sound = Chance(0.15);
        if (!block.sound) Damage(block.bytes);
        return block;
    }

    // n of 0 would build the range 0 to SIZE_MAX, so it answers 0 directly.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

private:
    // A text value's characters without its NUL.
    static std::wstring Decoded(const std::string& value) {
        // An odd trailing byte is dropped.
        std::wstring text(value.size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), value.data(), text.size() * sizeof(wchar_t));
        // Cuts at the first NUL; with none, find gives npos and the whole text stays.
        return text.substr(0, text.find(L'\0'));
    }

    static std::wstring Key(WORD language, WORD code_page) {
        wchar_t key[9];
        // Language 0x0409 with code page 1200 gives "040904b0": eight hex digits and the NUL fill
        // the nine places.
        std::swprintf(key, std::size(key), L"%04hx%04hx", language, code_page);
        return key;
    }

    std::wstring Text() {
        static const wchar_t alphabet[] = L"abcXYZ 0.7\u00e9\u00ea\u2013\u4e2d";
        std::wstring text;
        // The size minus one leaves out the array's NUL; texts run from 0 to 23 characters.
        for (std::size_t n = Below(24); n > 0; --n) text += alphabet[Below(std::size(alphabet) - 1)];
        return text;
    }

    void Damage(std::string& bytes) {
        // One to four damages, stopping once the block is shorter than a word.
        for (std::size_t n = 1 + Below(4); n > 0 && bytes.size() >= 2; --n) {
            // The length words of the nodes sit at 32-bit boundaries, their values' lengths
            // two bytes further.
            const std::size_t word = Chance(0.7) ? (Below(bytes.size() / 4) * 4 + (Chance(0.5) ? 0 : 2))
                                                 : Below(bytes.size() / 2) * 2;
            switch (Below(5)) {
            case 0: {
                // Lengths of zero, tiny, maximal and just past the block's true size.
                const std::uint16_t claims[] = {0, 1, 5, 6, 7, 0xFFFF, 10375,
                                                static_cast<std::uint16_t>(bytes.size()),
                                                static_cast<std::uint16_t>(bytes.size() + 2)};
                // A word offset can reach the last byte, so the put is skipped when two bytes do
                // not fit.
                if (word + 2 <= bytes.size()) tvx_test::put_word(bytes, word, claims[Below(std::size(claims))]);
                break;
            }
            case 1:
                if (word + 2 <= bytes.size())
                    tvx_test::put_word(bytes, word, static_cast<std::uint16_t>(tvx_test::word_at(bytes, word) + Below(64) - 32));
                break;
            case 2: bytes[Below(bytes.size())] ^= static_cast<char>(1 << Below(8)); break;
            // Cuts the block to any length from empty to whole.
            case 3: bytes.resize(Below(bytes.size() + 1)); break;
            // Grows the block by one to eight copies of one random byte.
            default: bytes.append(1 + Below(8), static_cast<char>(Below(256))); break;
            }
        }
    }

    std::mt19937 random_;
};

// Whether TEXT lies in BYTES as UTF-16 at an even offset.
bool Inside(const std::string& bytes, const std::wstring& text) {
    if (text.empty()) return true;
    const std::string wide(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    // Searching again from at + 1 keeps an odd-offset match from hiding a later even one.
    for (std::size_t at = bytes.find(wide); at != std::string::npos; at = bytes.find(wide, at + 1))
        if (at % 2 == 0) return true;
    return false;
}

TEST(VersionInfoFuzz, DamagedBlocksAnswerOnlyWhatLiesInsideThem) {
    BlockFuzzer fuzzer(kSeed);
    tvx_test::fuzz_report report("version block", kSeed);
    for (int i = 0; i < kCases; ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        const Block case_block = fuzzer.Next();
        const auto start = std::chrono::steady_clock::now();
        int faults = 0;
        const auto fault = [&](const char* what) {
            ADD_FAILURE() << what;
            ++faults;
        };
        const tvx_test::guarded_buffer memory(case_block.bytes);
        const tvx::version_info info(memory.data(), static_cast<std::uint32_t>(memory.size()));
        const bool fixed = info.has_file_version();
        // A block shorter than one word has no length at all, and one whose first word claims more
        // than its size must not yield a fixed part.
        if (fixed && (case_block.bytes.size() < 2 || tvx_test::word_at(case_block.bytes, 0) > case_block.bytes.size()))
            fault("a fixed part of a block that claims more than there is");
        if (!fixed && info.file_version() != 0) fault("a version without a fixed part");
        std::vector<std::wstring> texts;
        for (const wchar_t* name : kNames) texts.push_back(info.string_value(name));
        for (const std::wstring& text : texts) {
            if (!Inside(case_block.bytes, text)) fault("a string from outside the block");
            // A NUL inside an answer means the reader ran past a string's terminator.
            if (text.find(L'\0') != std::wstring::npos) fault("a string past its terminator");
        }
        const std::wstring full = info.full_name();
        if (full.size() > case_block.bytes.size()) fault("a full name longer than the block");
        if (case_block.sound) {
            // A sound block must give back the exact version it was built with.
            if (!fixed || info.file_version() != case_block.version) fault("a sound block's version lost");
            if (texts != case_block.expected) {
                fault("a sound block's strings lost");
                EXPECT_EQ(texts, case_block.expected);
            }
        }
        // The kind is judged by the first name's answer, so a block whose strings lack it counts
        // as fixed part only.
        report.add(!fixed ? "no fixed part" : texts[0].empty() ? "fixed part only" : "strings",
                   std::chrono::steady_clock::now() - start, faults);
    }
    report.print();
    EXPECT_EQ(report.cases(), kCases);
    // Each failed check above counts once in the report, so zero means no case broke a rule.
    EXPECT_EQ(report.faults(), 0);
}

}  // namespace
