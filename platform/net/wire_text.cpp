#include "platform/net/wire_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace moto::net {

namespace {

/// Length of the well-formed UTF-8 sequence at `i` and its code point, or 0 when it is not one.
std::size_t Sequence(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  char32_t min = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xe0) == 0xc0) {
    n = 2, min = 0x80, cp = c & 0x1f;
  } else if ((c & 0xf0) == 0xe0) {
    n = 3, min = 0x800, cp = c & 0x0f;
  } else if ((c & 0xf8) == 0xf0) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029; }

/// Characters that show nothing themselves yet change what a reader sees of the rest: the marks,
/// embeddings, overrides and isolates of text direction (U+202E shows "Ann" + U+202E + "nib.exe"
/// as "Annexe.bin"), spaces and joiners of no width, fillers that look like nothing, and the tag
/// characters that carry text no one sees. The joiners of no width (U+200C, U+200D) and the
/// variation selectors stay: scripts and emoji need them to show at all.
bool IsInvisible(char32_t cp) {
  struct Span {
    char32_t first, last;
  };
  static constexpr Span kSpans[] = {
      {0x00ad, 0x00ad},   {0x034f, 0x034f},   {0x061c, 0x061c},   {0x115f, 0x1160},   {0x17b4, 0x17b5},
      {0x180e, 0x180e},   {0x200b, 0x200b},   {0x200e, 0x200f},   {0x202a, 0x202e},   {0x2060, 0x206f},
      {0x3164, 0x3164},   {0xfeff, 0xfeff},   {0xffa0, 0xffa0},   {0xfff9, 0xfffb},   {0x1d173, 0x1d17a},
      {0xe0000, 0xe007f},
  };
  for (const Span& span : kSpans)
    if (cp >= span.first && cp <= span.last) return true;
  return false;
}

void Escape(std::string_view s, bool quotes, std::string& out) {
  char buf[8];
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const std::size_t n = Sequence(s, i, cp);
    if (n == 0) {  // not UTF-8: the byte itself, escaped
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
      out += buf;
      ++i;
      continue;
    }
    if (quotes && (cp == '"' || cp == '\\')) {
      out += '\\';
      out += char(cp);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (IsControl(cp) || IsInvisible(cp)) {
      std::snprintf(buf, sizeof buf, cp < 0x100 ? "\\x%02x" : "\\u%04x", unsigned(cp));
      out += buf;
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Sequence(text, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool HasControlCharacter(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Sequence(text, i, cp);
    if (n == 0) return false;  // not text at all; IsValidUtf8 says so
    if (IsControl(cp)) return true;
    i += n;
  }
  return false;
}

bool HasInvisibleCharacter(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Sequence(text, i, cp);
    if (n == 0) return false;
    if (IsInvisible(cp)) return true;
    i += n;
  }
  return false;
}

std::string NameProblem(std::string_view text) {
  if (!IsValidUtf8(text)) return "is not valid UTF-8";
  if (HasControlCharacter(text)) return "holds a control character";
  if (HasInvisibleCharacter(text)) return "holds an invisible character or a change of text direction";
  return {};
}

std::string CleanName(std::string_view text) {
  std::string out;
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Sequence(text, i, cp);
    if (n == 0) {
      ++i;
      continue;
    }
    if (!IsControl(cp) && !IsInvisible(cp)) out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

bool IsFinite(const Value& v) {
  if (auto* f = std::get_if<float>(&v)) return std::isfinite(*f);
  if (auto* d = std::get_if<double>(&v)) return std::isfinite(*d);
  return true;
}

bool AllFinite(const ValueList& values) {
  for (const auto& v : values)
    if (!IsFinite(v)) return false;
  return true;
}

bool AllFinite(const PropertyTable& table) {
  for (const auto& [k, v] : table)
    if (!IsFinite(v)) return false;
  return true;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  Escape(text, true, out);
  return out + "\"";
}

std::string Escaped(std::string_view text) {
  std::string out;
  Escape(text, false, out);
  return out;
}

}  // namespace moto::net
