/*
 * Keeps an INI file as sections of lines, each line with the end it was read with, so saving
 * writes every untouched byte back unchanged. Section and key names are found through maps keyed
 * by their case-folded form, pointing at the first section or key line of that name. Every request
 * runs through Reading or Changing: with a held document they use it and only mark it changed for
 * Flush; otherwise each request loads the file, and a change is saved at once to a temporary file
 * renamed over the original. A file past the size limit loads as an empty document that Changing
 * never passes on, so it is never rewritten.
 */
#include "platform/inifile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <unordered_map>

namespace platform {

// The line's text without its end and the end as read, so writing text then eol reproduces the
// original bytes.
struct IniFile::Line {
  std::string text;
  std::string eol;  // "\r\n", "\n", "\r" or "" for a last line without one
};

namespace {

// Only spaces and tabs are dropped; any other blank stays part of a key or value.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Names are matched without regard to case through their folded form.
std::string Folded(const std::string& name) {
  // Qt's folding covers non-ASCII letters as well as ASCII ones.
  return QString::fromStdString(name).toCaseFolded().toStdString();
}

// A header is a line whose trimmed text starts with "["; its name runs to the first "]", or to the
// end when there is none, e.g. " [ Main ] x" gives "Main".
std::optional<std::string> SectionName(const std::string& line) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return std::nullopt;
  const std::size_t close = t.find(']');
  return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// Splits at the first "=", so "a = b=c" gives key "a" and value "b=c"; a line without "=" holds no
// key.
bool KeyOf(const std::string& line, std::string& key, std::string& value) {
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return true;
}

}  // namespace

// A section: its header line (none for the lines before the first header),
// the lines up to the next header, and where its keys are.
struct IniFile::Section {
  // Only the first section, for lines before any header, has no header.
  std::optional<Line> header;
  std::vector<Line> body;
  std::unordered_map<std::string, std::size_t> keys;  // folded key -> first line in body
  std::ptrdiff_t lastKey = -1;                        // last key line in body, -1 for the header

  void Index() {
    keys.clear();
    lastKey = -1;
    for (std::size_t i = 0; i < body.size(); ++i) {
      std::string k, v;
      if (!KeyOf(body[i].text, k, v)) continue;
      // emplace keeps the first line of a repeated key, while lastKey still moves to the later
      // one.
      keys.emplace(Folded(k), i);
      lastKey = static_cast<std::ptrdiff_t>(i);
    }
  }
};

// The file as sections, with the first section of each name indexed, so
// each request costs the same however long the file is.
struct IniFile::Document {
  std::vector<Section> sections;
  std::unordered_map<std::string, std::size_t> names;  // folded name -> first section
  bool exists = false;
  bool tooLarge = false;     // past kIniFileLimit: not read, and never written over
  std::string eol = "\r\n";  // line end used for added lines

  // Every stored header parsed as a header when read or was built as "[name]", so SectionName has
  // a value here; emplace keeps the first of repeated names.
  void Index() {
    names.clear();
    for (std::size_t i = 0; i < sections.size(); ++i) {
      if (sections[i].header) names.emplace(Folded(*SectionName(sections[i].header->text)), i);
    }
  }
  Section* Find(const std::string& section) {
    const auto it = names.find(Folded(section));
    return it == names.end() ? nullptr : &sections[it->second];
  }
  // Callers check Empty first: the first section is the only one without a header, and it is last
  // only when no header exists.
  Line& LastLine() {
    return sections.back().body.empty() ? *sections.back().header : sections.back().body.back();
  }
  bool Empty() const { return sections.size() == 1 && sections[0].body.empty(); }
};

namespace {

using Line = IniFile::Line;

std::unique_ptr<IniFile::Document> Load(const std::string& path) {
  auto doc = std::make_unique<IniFile::Document>();
  // The headerless first section exists even for a missing file, so sections is never empty.
  doc->sections.emplace_back();
  struct stat st {};
  // A missing or non-regular file gives an empty document with exists false.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return doc;
  doc->tooLarge = static_cast<std::uintmax_t>(st.st_size) > kIniFileLimit;
  if (doc->tooLarge) return doc;
  std::ifstream in(path, std::ios::binary);
  if (!in) return doc;
  // Read at most one byte past the limit, so a file that grows meanwhile is
  // refused as well.
  std::string bytes;
  char chunk[65536];
  while (bytes.size() <= kIniFileLimit && in.read(chunk, sizeof chunk).gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (bytes.size() > kIniFileLimit) {
    doc->tooLarge = true;
    return doc;
  }
  doc->exists = true;
  // A header line opens a new section; any other line joins the last section.
  auto add = [&](Line line) {
    if (SectionName(line.text)) {
      doc->sections.emplace_back();
      doc->sections.back().header = std::move(line);
    } else {
      doc->sections.back().body.push_back(std::move(line));
    }
  };
  std::size_t start = 0;
  bool eolSeen = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    // E.g. "a\r\nb\nc" yields "a" ending "\r\n", "b" ending "\n", and "c" with no end from the
    // line after the loop.
    const bool crlf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
    const std::string eol = crlf ? std::string("\r\n") : std::string(1, bytes[i]);
    add({bytes.substr(start, i - start), eol});
    // The first line end found becomes the one for added lines; a file with none keeps "\r\n".
    if (!eolSeen) doc->eol = eol;
    eolSeen = true;
    // Skips the "\n" of a "\r\n" pair.
    i += eol.size() - 1;
    start = i + 1;
  }
  if (start < bytes.size()) add({bytes.substr(start), ""});
  for (IniFile::Section& sec : doc->sections) sec.Index();
  doc->Index();
  return doc;
}

// Cuts to the limit without splitting a UTF-8 sequence.
std::string Limit(std::string v) {
  if (v.size() <= kIniValueLimit) return v;
  std::size_t n = kIniValueLimit;
  while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
  v.resize(n);
  return v;
}

void Save(const std::string& path, const IniFile::Document& doc) {
  // The temporary file lies beside the target, so the rename stays within one file system.
  const std::string tmp = path + ".~" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw IniWriteError(path);
    for (const IniFile::Section& sec : doc.sections) {
      if (sec.header) out << sec.header->text << sec.header->eol;
      for (const Line& l : sec.body) out << l.text << l.eol;
    }
    // Write errors surface only after flushing; the temporary file is removed so nothing is left
    // behind.
    out.flush();
    if (!out) {
      out.close();
      std::remove(tmp.c_str());
      throw IniWriteError(path);
    }
  }
  // The rename replaces the file in one step: readers see the old file or the new one.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw IniWriteError(path);
  }
}

}  // namespace

IniWriteError::IniWriteError(const std::string& path)
    : std::runtime_error("Unable to write to " + path) {}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}
IniFile::~IniFile() = default;

void IniFile::Hold() {
  // Loading again drops held changes not yet flushed.
  held_ = Load(path_);
  changed_ = false;
}

// The held copy stays in use after Flush; later changes wait for the next Flush.
void IniFile::Flush() {
  if (held_ && changed_) Save(path_, *held_);
  changed_ = false;
}

template <typename F>
auto IniFile::Reading(F&& f) const {
  if (held_) return f(*held_);
  const auto doc = Load(path_);
  return f(*doc);
}

template <typename F>
void IniFile::Changing(F&& f) {
  if (path_.empty()) return;
  if (held_) {
    // A too-large document never reaches f, so nothing is changed or saved.
    if (!held_->tooLarge && f(*held_)) changed_ = true;
    return;
  }
  const auto doc = Load(path_);
  // Saved only when f reports a change; Save may throw IniWriteError.
  if (!doc->tooLarge && f(*doc)) Save(path_, *doc);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  return Reading([&](Document& doc) {
    const Section* sec = doc.Find(section);
    if (sec == nullptr) return Limit(def);
    const auto it = sec->keys.find(Folded(key));
    if (it == sec->keys.end()) return Limit(def);
    std::string k, v;
    KeyOf(sec->body[it->second].text, k, v);
    // One pair of quotes is removed, e.g. "\"x\"" gives x; a lone "\"" stays as it is.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return Limit(v);
  });
}

bool IniFile::TooLarge() const {
  return Reading([](Document& doc) { return doc.tooLarge; });
}

bool IniFile::SectionExists(const std::string& section) const {
  return Reading([&](Document& doc) { return doc.Find(section) != nullptr; });
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
  return Reading([&](Document& doc) {
    std::vector<std::string> keys;
    const Section* sec = doc.Find(section);
    if (sec == nullptr) return keys;
    for (const Line& l : sec->body) {
      std::string k, v;
      // Keys as written, not folded, repeated ones included.
      if (KeyOf(l.text, k, v)) keys.push_back(k);
    }
    return keys;
  });
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  Changing([&](Document& doc) {
    const std::string line = key + "=" + value;
    Section* sec = doc.Find(section);
    if (sec == nullptr) {
      // A last line without an end gets one, so the new header starts its own line.
      if (!doc.Empty() && doc.LastLine().eol.empty()) doc.LastLine().eol = doc.eol;
      doc.sections.emplace_back();
      doc.sections.back().header = Line{"[" + section + "]", doc.eol};
      doc.names.emplace(Folded(section), doc.sections.size() - 1);
      sec = &doc.sections.back();
    } else if (const auto it = sec->keys.find(Folded(key)); it != sec->keys.end()) {
      sec->body[it->second].text = line;
      return true;
    }
    // After the section's last key: later lines (blanks, comments) hold no key.
    Line& last =
        sec->lastKey < 0 ? *sec->header : sec->body[static_cast<std::size_t>(sec->lastKey)];
    if (last.eol.empty()) last.eol = doc.eol;
    // E.g. body [a=1, ;note, blank] with lastKey 0 inserts at 1, before the comment; every indexed
    // key lies at or before lastKey, so no index shifts.
    const std::size_t at = static_cast<std::size_t>(sec->lastKey + 1);
    sec->body.insert(sec->body.begin() + static_cast<std::ptrdiff_t>(at), Line{line, doc.eol});
    sec->keys.emplace(Folded(key), at);
    sec->lastKey = static_cast<std::ptrdiff_t>(at);
    return true;
  });
}

void IniFile::EraseSection(const std::string& section) {
  Changing([&](Document& doc) {
    const auto it = doc.names.find(Folded(section));
    if (it == doc.names.end()) return false;
    // Only the first section of that name goes; a later one of the same name becomes the one found
    // after re-indexing, which the shifted positions need anyway.
    doc.sections.erase(doc.sections.begin() + static_cast<std::ptrdiff_t>(it->second));
    doc.Index();
    return true;
  });
}

std::string ToUtf8(const std::string& bytes) {
  const QByteArray raw = QByteArray::fromStdString(bytes);
  const QString utf8 = QString::fromUtf8(raw);
  // Text that survives a UTF-8 round trip without replacement characters is returned as it is.
  if (utf8.toUtf8() == raw && !utf8.contains(QChar::ReplacementCharacter)) return bytes;
  // Windows-1252: Latin-1 except 0x80-0x9F.
  static const char16_t k80[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                   0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  QString s;
  s.reserve(raw.size());
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    // Each byte becomes one character: bytes 0x80 to 0x9F through the table, any other as the code
    // point of equal value, e.g. 0xE9 as U+00E9.
    s += (b >= 0x80 && b < 0xA0) ? QChar(k80[b - 0x80]) : QChar(b);
  }
  // toStdString encodes as UTF-8, so the example byte becomes two bytes.
  return s.toStdString();
}

}  // namespace platform
