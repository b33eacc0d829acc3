#include "server/CloudJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/Codecs.h"
#include "foundation/Cp1252.h"
#include "foundation/Utf8.h"

namespace quil {

namespace {

template <typename T>
void AppendNumber(std::string& Out, T Value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, Value);
  Out.append(buffer, error == std::errc() ? end : buffer);
}

void AppendFloat(std::string& Out, double Value, bool Single) {
  // JSON has no infinities or NaN: they travel as null.
  if (!std::isfinite(Value)) {
    Out += "null";
  } else if (Single) {
    AppendNumber(Out, static_cast<float>(Value));
  } else {
    AppendNumber(Out, Value);
  }
}

void AppendValue(std::string& Out, const TCloudValue& Value, TCloudColumnKind Kind) {
  if (const auto* i = std::get_if<int64_t>(&Value)) {
    AppendNumber(Out, *i);
  } else if (const auto* d = std::get_if<double>(&Value)) {
    AppendFloat(Out, *d, Kind == TCloudColumnKind::Single);
  } else if (const auto* s = std::get_if<std::string>(&Value)) {
    Out += Kind == TCloudColumnKind::Blob ? '"' + EncodeBase64(*s) + '"' : JsonString(*s);
  } else {
    Out += "null";
  }
}

}  // namespace

std::string JsonString(std::string_view Text) {
  const std::string converted = IsValidUtf8(Text) ? std::string() : Cp1252ToUtf8(Text);
  const std::string_view text = IsValidUtf8(Text) ? Text : std::string_view(converted);
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + '"';
}

std::string_view FieldTypeName(TCloudColumnKind Kind) {
  switch (Kind) {
    case TCloudColumnKind::String: return "ftString";
    case TCloudColumnKind::FixedChar: return "ftFixedChar";
    case TCloudColumnKind::Integer: return "ftInteger";
    case TCloudColumnKind::AutoInc: return "ftAutoInc";
    case TCloudColumnKind::LargeInt: return "ftLargeint";
    case TCloudColumnKind::Single: return "ftSingle";
    case TCloudColumnKind::Float: return "ftFloat";
    case TCloudColumnKind::Blob: return "ftBlob";
    case TCloudColumnKind::Memo: return "ftMemo";
  }
  return "ftUnknown";
}

std::string DataSetToJson(const TCloudDataSet& Data) {
  std::string out = "{\"fields\":[";
  for (size_t c = 0; c < Data.Columns.size(); ++c) {
    const TCloudColumn& column = Data.Columns[c];
    if (c) out += ',';
    out += "{\"name\":" + JsonString(column.Name) + ",\"type\":\"" + std::string(FieldTypeName(column.Kind)) +
           "\",\"size\":" + std::to_string(column.Size) + '}';
  }
  out += "],\"rows\":[";
  for (size_t r = 0; r < Data.Rows.size(); ++r) {
    if (r) out += ',';
    out += '[';
    const TCloudRow& row = Data.Rows[r];
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) out += ',';
      AppendValue(out, row[c], Data.Columns[c].Kind);
    }
    out += ']';
  }
  return out + "]}";
}

std::string DataSetListToJson(const std::vector<TCloudDataSet>& List) {
  std::string out = "[";
  for (size_t i = 0; i < List.size(); ++i) out += (i ? "," : "") + DataSetToJson(List[i]);
  return out + ']';
}

std::string ResultEnvelope(const std::vector<std::string>& JsonValues) {
  std::string out = "{\"result\":[";
  for (size_t i = 0; i < JsonValues.size(); ++i) out += (i ? "," : "") + JsonValues[i];
  return out + "]}";
}

std::string ErrorEnvelope(std::string_view Message) { return "{\"error\":" + JsonString(Message) + '}'; }

}  // namespace quil
