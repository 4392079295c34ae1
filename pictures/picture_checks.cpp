#include "pictures/picture_checks.h"

#include <zlib.h>

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>

#include "platform/errors.h"

namespace pictures {

namespace {

// Reads a device byte by byte, from a buffer of chunks; skips by seeking.
class ByteReader {
 public:
  explicit ByteReader(QIODevice& device) : device_(device) {}

  bool Next(uchar& byte) {
    if (at_ == buffer_.size()) {
      buffer_ = device_.read(kChunk);
      at_ = 0;
      if (buffer_.isEmpty()) return false;
    }
    byte = static_cast<uchar>(buffer_[at_++]);
    return true;
  }

  // False when the file ends before count bytes.
  bool Skip(qint64 count) {
    const qint64 buffered = buffer_.size() - at_;
    if (count <= buffered) {
      at_ += count;
      return true;
    }
    count -= buffered;
    at_ = buffer_.size();
    if (!device_.isSequential()) {
      const qint64 to = device_.pos() + count;
      return to <= device_.size() && device_.seek(to);
    }
    while (count > 0) {
      const QByteArray chunk = device_.read(std::min(count, kChunk));
      if (chunk.isEmpty()) return false;
      count -= chunk.size();
    }
    return true;
  }

 private:
  static constexpr qint64 kChunk = 64 * 1024;
  QIODevice& device_;
  QByteArray buffer_;
  qsizetype at_ = 0;
};

// Walks the markers and segments to the end marker. Qt's reader makes the missing part
// of a cut file up (grey), warning at most.
std::string JpegMissingPart(QIODevice& device) {
  constexpr char kEnds[] = "the file ends before the JPEG end marker";
  ByteReader in(device);
  uchar byte = 0;
  if (!in.Next(byte) || byte != 0xFF || !in.Next(byte) || byte != 0xD8) return {};
  uchar marker = 0;
  bool markerRead = false;  // by the scan of entropy-coded data
  for (;;) {
    if (!markerRead) {
      do {
        if (!in.Next(byte)) return kEnds;
      } while (byte != 0xFF);
      do {
        if (!in.Next(byte)) return kEnds;
      } while (byte == 0xFF);  // fill bytes
      marker = byte;
    }
    markerRead = false;
    if (marker == 0xD9) return {};
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    uchar high = 0;
    uchar low = 0;
    if (!in.Next(high) || !in.Next(low)) return kEnds;
    const int length = high << 8 | low;
    if (length < 2) return {};  // damaged rather than cut: the reader's to judge
    if (!in.Skip(length - 2)) return kEnds;
    if (marker != 0xDA) continue;
    // A scan's data runs to the next marker other than a restart; 0xFF 0x00 is a
    // data byte.
    while (!markerRead) {
      if (!in.Next(byte)) return kEnds;
      if (byte != 0xFF) continue;
      do {
        if (!in.Next(byte)) return kEnds;
      } while (byte == 0xFF);
      if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7)) continue;
      marker = byte;
      markerRead = true;
    }
  }
}

// Skips data sub-blocks up to their terminator; false when the file ends first.
bool SkipSubBlocks(ByteReader& in) {
  for (uchar size = 0;;) {
    if (!in.Next(size)) return false;
    if (size == 0) return true;
    if (!in.Skip(size)) return false;
  }
}

// Walks the blocks to the trailer. Qt's reader shows a frame cut short with its missing
// rows black.
std::string GifMissingPart(QIODevice& device) {
  constexpr char kNoTrailer[] = "the file ends before the GIF trailer";
  constexpr char kInFrame[] = "the file ends inside a frame";
  ByteReader in(device);
  uchar header[13] = {};
  for (uchar& byte : header)
    if (!in.Next(byte)) return kNoTrailer;
  if (header[10] & 0x80 && !in.Skip(3 << ((header[10] & 7) + 1))) return kNoTrailer;
  for (uchar block = 0;;) {
    if (!in.Next(block)) return kNoTrailer;
    if (block == 0x3B) return {};
    if (block == 0x21) {
      uchar label = 0;
      if (!in.Next(label) || !SkipSubBlocks(in)) return kNoTrailer;
    } else if (block == 0x2C) {
      uchar descriptor[9] = {};
      for (uchar& byte : descriptor)
        if (!in.Next(byte)) return kInFrame;
      if (descriptor[8] & 0x80 && !in.Skip(3 << ((descriptor[8] & 7) + 1))) return kInFrame;
      uchar codeSize = 0;
      if (!in.Next(codeSize) || !SkipSubBlocks(in)) return kInFrame;
    } else {
      return {};  // damaged rather than cut: the reader's to judge
    }
  }
}

// Counts the values of the bitmap's array, as Qt's reader finds them ("0x" each). Qt's
// reader leaves the missing pixels white.
std::string XbmMissingPart(QIODevice& device) {
  if (device.size() > kMaxPictureText) return {};
  const QByteArray text = device.readAll();
  const qsizetype open = text.indexOf('{');
  if (open < 0) return {};
  const QString header = QString::fromLatin1(text.left(open));
  const auto define = [&header](const char* what) -> qint64 {
    const QRegularExpression pattern(
        QStringLiteral("#define\\s+\\S*%1\\s+(\\d{1,9})\\b").arg(what));
    const QRegularExpressionMatch match = pattern.match(header);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
  };
  const qint64 width = define("_width");
  const qint64 height = define("_height");
  if (width < 0 || height < 0) return {};
  const qsizetype close = text.indexOf('}', open);
  const QByteArray values = text.mid(open, close < 0 ? -1 : close - open);
  const qint64 needed = (width + 7) / 8 * height;
  const qint64 found = values.count("0x");
  if (found < needed)
    return "the file holds " + std::to_string(found) + " of the picture's " +
           std::to_string(needed) + " bytes";
  if (close < 0) return "the file ends before the closing brace";
  return {};
}

bool IsGzip(const QByteArray& bytes) {
  return bytes.size() >= 2 && uchar(bytes[0]) == 0x1F && uchar(bytes[1]) == 0x8B;
}

// The first gzip member of bytes inflated, as far as it goes; kOutOfResources beyond
// kMaxPictureText.
QByteArray Inflate(const QByteArray& bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) throw platform::Error(pz::TCode::kOutOfResources);
  QByteArray out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(std::min<qsizetype>(bytes.size(), kMaxPictureText));
  constexpr qsizetype kStep = 1 << 16;
  int status = Z_OK;
  while (status == Z_OK) {
    if (out.size() >= kMaxPictureText) {
      inflateEnd(&stream);
      throw platform::Error(pz::TCode::kOutOfResources);
    }
    const qsizetype before = out.size();
    out.resize(before + kStep);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    stream.avail_out = static_cast<uInt>(kStep);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + kStep - static_cast<qsizetype>(stream.avail_out));
    if (status == Z_BUF_ERROR && stream.avail_out != 0) break;  // input used up
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  inflateEnd(&stream);
  return out;
}

// A reference for a message: one line, not too long.
std::string Shown(const QString& reference) {
  std::string text = reference.left(200).toStdString();
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

// Style text: url(...) other than url(#id) and url(data:...), and @import, reach out.
std::string CssReference(const QString& css) {
  const qsizetype import = css.indexOf(QLatin1String("@import"), 0, Qt::CaseInsensitive);
  if (import >= 0) {
    QString target = css.mid(import + 7).trimmed();
    if (!target.isEmpty() && (target.front() == u'"' || target.front() == u'\''))
      target = target.mid(1, target.indexOf(target.front(), 1) - 1);
    else
      target = target.section(u';', 0, 0).trimmed();
    return "refers to another file (" + Shown(target) + ")";
  }
  for (qsizetype at = 0; (at = css.indexOf(QLatin1String("url("), at, Qt::CaseInsensitive)) >= 0;) {
    at += 4;
    const qsizetype end = css.indexOf(u')', at);
    QString target = css.mid(at, end < 0 ? -1 : end - at).trimmed();
    if (target.size() >= 2 && (target.front() == u'"' || target.front() == u'\''))
      target = target.mid(1, target.size() - 2).trimmed();
    if (!target.startsWith(u'#') && !target.startsWith(QLatin1String("data:")))
      return "refers to another file (" + Shown(target) + ")";
  }
  return {};
}

std::string CheckSvg(const QByteArray& input, int depth);

// A data: URI as Qt's SVG reader takes it (base64 after the last "base64,"); a picture
// in it is checked in turn, since Qt reads it with any of its readers, SVG's among them.
std::string DataReference(const QString& uri, int depth) {
  const qsizetype base64 = uri.lastIndexOf(QLatin1String("base64,"));
  if (base64 < 0) return {};
  const QByteArray payload = QByteArray::fromBase64(uri.mid(base64 + 7).toLatin1());
  if (!IsGzip(payload) && !payload.contains("<svg")) return {};
  return CheckSvg(payload, depth + 1);
}

std::string CheckSvg(const QByteArray& input, int depth) {
  if (depth > 4) return "nests pictures too deep";
  if (input.size() > kMaxPictureText) throw platform::Error(pz::TCode::kOutOfResources);
  const QByteArray text = IsGzip(input) ? Inflate(input) : input;
  QXmlStreamReader xml(text);
  xml.setNamespaceProcessing(false);  // as Qt's SVG reader parses it
  int inStyle = 0;
  while (!xml.atEnd()) {
    std::string reference;
    switch (xml.readNext()) {
      case QXmlStreamReader::DTD:
        for (const QXmlStreamEntityDeclaration& entity : xml.entityDeclarations())
          if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty())
            return "refers to another file (" +
                   Shown(entity.systemId().isEmpty() ? entity.publicId().toString()
                                                     : entity.systemId().toString()) +
                   ")";
        break;
      case QXmlStreamReader::ProcessingInstruction:
        if (xml.processingInstructionTarget() == QLatin1String("xml-stylesheet"))
          return "refers to another file (" + Shown(xml.processingInstructionData().toString()) +
                 ")";
        break;
      case QXmlStreamReader::StartElement:
        if (xml.qualifiedName() == QLatin1String("style")) ++inStyle;
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
          const QString name = attribute.qualifiedName().toString().toLower();
          const QString value = attribute.value().toString();
          if (name == QLatin1String("href") || name.endsWith(QLatin1String(":href"))) {
            // Exactly as Qt's reader tells its own references from file names.
            if (value.startsWith(QLatin1String("data:")))
              reference = DataReference(value, depth);
            else if (!value.startsWith(u'#'))
              reference = "refers to another file (" + Shown(value) + ")";
          }
          if (reference.empty()) reference = CssReference(value);
          if (!reference.empty()) return reference;
        }
        break;
      case QXmlStreamReader::Characters:
        if (inStyle > 0) reference = CssReference(xml.text().toString());
        break;
      case QXmlStreamReader::EndElement:
        if (xml.qualifiedName() == QLatin1String("style")) --inStyle;
        break;
      default:
        break;
    }
    if (!reference.empty()) return reference;
  }
  return {};
}

}  // namespace

std::string MissingPart(QIODevice& device, const QByteArray& format) {
  if (format == "jpeg" || format == "jpg") return JpegMissingPart(device);
  if (format == "gif") return GifMissingPart(device);
  if (format == "xbm") return XbmMissingPart(device);
  return {};
}

std::string OutsideReference(const QByteArray& svgOrSvgz) {
  return CheckSvg(svgOrSvgz, 0);
}

}  // namespace pictures
