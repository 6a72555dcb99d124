/*
 * Loads a picture from a file path or a memory buffer and returns it as a QImage or as an error
 * text from picture_errors. loadPicture checks the path and the file size, reads the whole file
 * into memory and hands the bytes to decodePicture. decodePicture identifies the format by its
 * leading signature bytes, not by the file name. JPEG goes to decodeJpeg; BMP, GIF and PNG go to
 * decodeWithQt. Each path refuses oversized pictures before any pixels are decoded.
 */
#include "platform/images/picture_loader.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "platform/images/jpeg_codec.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Builds a result that carries only the error text, so its image stays null.
PictureResult failure(const char* text) {
    PictureResult r;
    r.error = text;
    return r;
}

// Refuses buffers shorter than the signature, so a 2-byte buffer never matches the 8-byte PNG
// signature.
bool startsWith(const unsigned char* data, std::size_t size, const char* magic, std::size_t n) {
    return size >= n && std::memcmp(data, magic, n) == 0;
}

// BMP, GIF and PNG go through Qt's readers (BMP and PNG are built into
// QtGui, GIF is a plugin shipped with it).
PictureResult decodeWithQt(const unsigned char* data, std::size_t size, const char* format) {
    // Asks Qt whether a reader for this format is installed, because the GIF plugin can be absent;
    // without one the result is kNoDecoder rather than kDamaged.
    if (!QImageReader::supportedImageFormats().contains(QByteArray(format))) return failure(picture_errors::kNoDecoder);
    // fromRawData wraps the caller's bytes without copying them, so they must outlive the reader;
    // the conversion at the end makes the detached copy.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Forces the format chosen from the signature, so Qt does not pick a different reader from the
    // content.
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) return failure(picture_errors::kDamaged);
    // The header size is checked before decoding; an invalid size (the reader could not tell)
    // skips the check. Example: 20000 x 4000 passes each side, but its 80 million pixels exceed
    // kMaxPicturePixels.
    const QSize declared = reader.size();
    if (declared.isValid() && (declared.width() > kMaxPictureSide || declared.height() > kMaxPictureSide ||
                               static_cast<long long>(declared.width()) * declared.height() > kMaxPicturePixels))
        return failure(picture_errors::kTooLarge);
    QImage image;
    if (!reader.read(&image) || image.isNull()) return failure(picture_errors::kDamaged);
    PictureResult r;
    // Detach from the caller's bytes; also a uniform format for the windows.
    r.image = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                      : image.convertToFormat(QImage::Format_RGB32);
    return r;
}

}  // namespace

PictureFormat detectPictureFormat(const unsigned char* data, std::size_t size) {
    if (data == nullptr) return PictureFormat::Unknown;
    // The four signatures do not overlap, so the order of these tests does not matter.
    if (startsWith(data, size, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
    if (startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6)) return PictureFormat::Gif;
    if (startsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) return PictureFormat::Png;
    // "BM" alone is too weak: also ask for a file header's worth of bytes.
    if (startsWith(data, size, "BM", 2) && size >= 26) return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

PictureResult decodePicture(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size == 0) return failure(picture_errors::kEmpty);
    switch (detectPictureFormat(data, size)) {
    case PictureFormat::Jpeg: {
        JpegDecodeResult jpeg = decodeJpeg(data, size);
        // A null image means failure; the codec's tooLarge flag chooses between the two messages.
        if (jpeg.image.isNull()) return failure(jpeg.tooLarge ? picture_errors::kTooLarge : picture_errors::kDamaged);
        PictureResult r;
        r.image = std::move(jpeg.image);
        return r;
    }
    case PictureFormat::Bmp: return decodeWithQt(data, size, "bmp");
    case PictureFormat::Gif: return decodeWithQt(data, size, "gif");
    case PictureFormat::Png: return decodeWithQt(data, size, "png");
    case PictureFormat::Unknown: break;
    }
    return failure(picture_errors::kUnknownFormat);
}

PictureResult loadPicture(std::string_view path) {
    while (!path.empty() && (path.back() == ' ' || path.back() == '\0')) path.remove_suffix(1);
    if (path.empty()) return {};

    // Names are UTF-8 (accented folders and files).
    const fs::path file(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    // A missing path is tested before the error code, so it gets its own message instead of
    // kUnreadable.
    if (st.type() == fs::file_type::not_found) return failure(picture_errors::kMissing);
    if (ec) return failure(picture_errors::kUnreadable);
    if (st.type() == fs::file_type::directory) return failure(picture_errors::kFolder);
    if (st.type() != fs::file_type::regular) return failure(picture_errors::kNotAFile);

    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return failure(picture_errors::kUnreadable);
    if (size == 0) return failure(picture_errors::kEmpty);
    // The limit is applied before the buffer is allocated, so a huge file is never read into
    // memory.
    if (size > kMaxPictureFileBytes) return failure(picture_errors::kTooLarge);

    std::ifstream in(file, std::ios::binary);
    if (!in) return failure(picture_errors::kUnreadable);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank while we read it is as good as damaged.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // Reading nothing at all counts as unreadable; a partial read is passed to the decoder as it
    // is.
    if (bytes.empty()) return failure(picture_errors::kUnreadable);
    return decodePicture(bytes.data(), bytes.size());
}

}  // namespace tv
