// The reader of the uninstall log "Uninstall.ulog".
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "base/text.h"
#include "installer/install_log.h"

namespace {

constexpr std::wstring_view kVersionText = L"Uninstall Log File v";
constexpr std::wstring_view kTitleLabel = L"Install";
constexpr std::wstring_view kUpdateSeparator = L"--";
constexpr std::wstring_view kInstallPathLabel = L"Install Path : ";
constexpr std::wstring_view kShortcutPathLabel = L"Shortcut Path : ";
constexpr std::wstring_view kTextSeparator = L"--";
constexpr int kLogVersion = 1;
constexpr int kKindCount = 8;
// No value the system writes (a path, the title, a status text) is longer than the longest
// path there is, and no line longer than such a value with its fields; the writer's own lines
// name paths of at most MAX_PATH characters. A longer value or line is not of this log, and
// ends the reading, a line before it is held whole: it would be written back longer still,
// as UTF-16, by the next log. A narrow line takes at most two bytes a character.
constexpr std::size_t kLongestValue = 32767;
constexpr std::size_t kLongestLine = kLongestValue + 64;
constexpr std::size_t kLongestLineBytes = 2 * kLongestLine;
// The bytes of one Feed are taken in pieces of this size, so that what the reader holds stays
// bounded whatever the caller hands it at once.
constexpr std::size_t kFeedPiece = 4096;

bool IsSpace(wchar_t c) {
    static const auto space = boost::algorithm::is_space();
    return space(c);
}

void SkipSpace(std::wstring_view& s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
}

std::wstring_view Trim(std::wstring_view s) {
    SkipSpace(s);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

int DigitValue(wchar_t c, int base) {
    int value = base;
    if (c >= L'0' && c <= L'9') value = c - L'0';
    else if (c >= L'a' && c <= L'f') value = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') value = c - L'A' + 10;
    return value < base ? value : -1;
}

// Reads an int in BASE as a stream would: white space, an optional sign, at least one digit.
// A value outside the range of int is no value.
bool ReadInt(std::wstring_view& s, int base, long long& value) {
    SkipSpace(s);
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == L'-';
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) ++i;
    const std::size_t digits = i;
    long long magnitude = 0;
    for (int digit; i < s.size() && (digit = DigitValue(s[i], base)) >= 0; ++i) {
        magnitude = magnitude * base + digit;
        if (magnitude > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (i == digits) return false;
    value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) return false;
    s.remove_prefix(i);
    return true;
}

bool Expect(std::wstring_view& s, wchar_t c) {
    SkipSpace(s);
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// The text after LABEL, trimmed. A line whose value is empty has lost the label's final
// blank to the trimming of the line, and still names an empty path.
bool LabelValue(std::wstring_view line, std::wstring_view label, std::wstring& value) {
    const std::size_t at = line.find(label);
    if (at != std::wstring_view::npos) {
        const std::wstring_view text = Trim(line.substr(at + label.size()));
        if (text.size() > kLongestValue) return false;
        value = text;
        return true;
    }
    const std::wstring_view bare = Trim(label);
    if (line.size() >= bare.size() && line.substr(line.size() - bare.size()) == bare) {
        value.clear();
        return true;
    }
    return false;
}

}  // namespace

bool InstallLogReader::Feed(const char* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += kFeedPiece)
        if (!FeedPiece(data + at, std::min(kFeedPiece, size - at))) return false;
    return !m_ended;
}

bool InstallLogReader::FeedPiece(const char* data, std::size_t size) {
    if (m_ended) return false;
    m_pending.append(data, size);
    if (!m_decided) {
        if (m_pending.size() < 2) return true;
        m_decided = true;
        m_wide = static_cast<unsigned char>(m_pending[0]) == 0xFF &&
                 static_cast<unsigned char>(m_pending[1]) == 0xFE;
        if (m_wide) m_pending.erase(0, 2);
    }
    const std::size_t unit = m_wide ? 2 : 1;
    std::size_t start = 0;
    std::size_t at = m_scanned;
    for (; at + unit <= m_pending.size(); at += unit) {
        if (m_pending[at] != '\n' || (m_wide && m_pending[at + 1] != '\0')) continue;
        if (!LineBytes(m_pending.data() + start, m_pending.data() + at + unit)) return End();
        start = at + unit;
    }
    m_pending.erase(0, start);
    m_scanned = at - start;
    if (m_pending.size() > kLongestLineBytes) return End();
    return true;
}

bool InstallLogReader::End() {
    m_ended = true;
    m_pending.clear();
    m_pending.shrink_to_fit();
    return false;
}

void InstallLogReader::Finish() {
    if (m_ended) return;
    m_ended = true;
    // A file of one byte has no mark. A UTF-16 file's odd last byte is half a character.
    const std::size_t size = m_decided && m_wide ? m_pending.size() & ~std::size_t{1} : m_pending.size();
    if (size) LineBytes(m_pending.data(), m_pending.data() + size);
    m_pending.clear();
}

bool InstallLogReader::LineBytes(const char* first, const char* last) {
    if (static_cast<std::size_t>(last - first) > kLongestLineBytes) return false;
    std::wstring line;
    if (m_wide) {
        line.resize(static_cast<std::size_t>(last - first) / sizeof(wchar_t));
        std::memcpy(line.data(), first, line.size() * sizeof(wchar_t));
    } else {
        line = tvx::a2w(first, last);
    }
    return line.size() <= kLongestLine && Line(std::move(line));
}

bool InstallLogReader::Line(std::wstring line) {
    if (line.empty()) return true;  // not counted
    boost::algorithm::trim_right(line);
    const int number = m_lineCount++;
    std::wstring_view view = line;
    if (view.substr(0, 2) == L"//") {
        while (!view.empty() && view.front() == L'/') view.remove_prefix(1);
        SkipSpace(view);
        return HeaderLine(view, number);
    }
    return m_versionRead && EntryLine(view);
}

bool InstallLogReader::HeaderLine(std::wstring_view line, int number) {
    switch (number) {
    case 0: {
        const std::size_t at = line.find(kVersionText);
        if (at == std::wstring_view::npos) return false;
        const std::wstring rest =
            std::wstring(line.substr(0, at)) + std::wstring(line.substr(at + kVersionText.size()));
        std::wstring_view digits = rest;
        long long version = 0;
        if (!ReadInt(digits, 10, version) || version != kLogVersion) return false;
        m_versionRead = true;
        return true;
    }
    case 2: {
        const std::size_t at = line.find(kTitleLabel);
        if (at == std::wstring_view::npos) return false;
        std::wstring_view title = line.substr(at + kTitleLabel.size());
        title = title.substr(0, title.find(kUpdateSeparator));
        title = Trim(title);
        if (title.size() > kLongestValue) return false;
        m_content.title = title;
        return true;
    }
    case 3:
        return LabelValue(line, kInstallPathLabel, m_content.installPath);
    case 4:
        return LabelValue(line, kShortcutPathLabel, m_content.shortcutPath);
    default:
        return true;
    }
}

bool InstallLogReader::EntryLine(std::wstring_view line) {
    long long index = 0;
    long long code = 0;
    if (!ReadInt(line, 10, index) || index < 0 || !Expect(line, L':')) return false;
    if (!ReadInt(line, 16, code) || code < 0 || (code >> 8) >= kKindCount || !Expect(line, L':'))
        return false;
    SkipSpace(line);
    if (line.empty() || (line.front() != L'0' && line.front() != L'1')) return false;
    const bool success = line.front() == L'1';
    line.remove_prefix(1);
    SkipSpace(line);
    std::size_t word = 0;
    while (word < line.size() && !IsSpace(line[word])) ++word;
    if (line.substr(0, word) != kTextSeparator) return false;
    line.remove_prefix(word);
    SkipSpace(line);
    if (line.size() > kLongestValue) return false;

    InstallLogEntry entry;
    entry.kind = static_cast<InstallLogKind>(code >> 8);
    entry.fileType = (code & 0xFF) == 0xFF ? -1 : static_cast<int>(code & 0xFF);
    entry.success = success;
    // The writer regenerates these texts.
    if (entry.kind != InstallLogKind::RegistryKey && entry.kind != InstallLogKind::Registration) entry.text = line;
    m_content.entries.push_back(std::move(entry));
    return true;
}

InstallLogContent ParseInstallLog(std::string_view bytes) {
    InstallLogReader reader;
    if (reader.Feed(bytes.data(), bytes.size())) reader.Finish();
    return reader.Content();
}
