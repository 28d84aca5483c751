/*
 * Gathers pages in memory as qpdf objects and puts them on disk in one go at the end. open makes a
 * temporary file next to the target, the draw methods append operators to one content string and
 * collect images, endPage turns both into a page object, and close writes the temporary file and
 * renames it over the target. State holds all of this, including one font shared by the pages with
 * text. Drawing counts only between beginPage and endPage, and after close the context cannot
 * write again.
 */
#include "platform/graphics/PdfContext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/ImageLimits.h"
#include "platform/graphics/InvisibleFont.h"

namespace platform {
namespace {

// What a JPEG's start-of-frame marker says of its pixels.
struct JpegFrame {
    // Once readJpegFrame returns a frame, its size has passed imageSizeAllowed and components is
    // 1, 3 or 4, which drawJpeg relies on when it indexes its colour space table.
    int width{ 0 };
    int height{ 0 };
    int components{ 0 };
};

// The first start-of-frame segment, walking the markers before it; nothing for anything else.
std::optional<JpegFrame> readJpegFrame(const Data& bytes) {
    const size_t size = bytes.size();
    // The length test comes first, so the four bytes can be indexed; FF D8 is the JPEG
    // start-of-image marker.
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    size_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = bytes[at + 1];
        // Stepping one byte, not two, lets the last FF of a run become the start of the real
        // marker.
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end or scan before any frame
        // The length is big-endian and counts its own two bytes: 00 11 is 17, so the next marker
        // lies 19 bytes further on. A value below 2 cannot be true, and a segment that runs past
        // the data is refused before its body is read.
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > size) return std::nullopt;
        // C4, C8 and CC lie in the frame range but are not frames: Huffman tables, a reserved
        // marker and arithmetic coding conditions.
        const bool isFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            // Two length bytes and the six bytes read below: precision, height, width and
            // component count.
            if (length < 8) return std::nullopt;
            const std::uint8_t* frame = bytes.data() + at + 4;
            // Height is stored before width: 08 04 38 07 80 03 reads as 8 bits, 1920 wide, 1080
            // high, 3 components.
            JpegFrame result{ int(frame[3]) << 8 | frame[4], int(frame[1]) << 8 | frame[2], frame[5] };
            // Only 8-bit samples pass, because drawJpeg writes a fixed /BitsPerComponent of 8.
            if (frame[0] != 8 || !imageSizeAllowed(result.width, result.height)) return std::nullopt;
            if (result.components != 1 && result.components != 3 && result.components != 4)
                return std::nullopt;
            return result;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// A number as content streams take it: fixed point, no exponent, no trailing zeros, locale-free.
std::string number(double value) {
    // A value whose digits do not fit in 64 characters makes to_chars fail and comes out as 0.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    if (error != std::errc()) return "0";
    std::string text(buffer, end);
    // Zeros go only when there is a point, so whole digits stay: 12.5 is written 12.5000 and cut
    // to 12.5, while 100.0000 becomes 100.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A tiny negative such as -0.00001 rounds to -0.0000 and is cut to -0, which is written as
    // plain 0.
    return text == "-0" ? "0" : text;
}

// Each CID stands for the UTF-16 unit of the same value, in blocks of 256; the surrogate blocks are left
// out, since a lone surrogate is never drawn.
std::string toUnicodeCMap() {
    std::string ranges;
    int count = 0;
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // The number of entries has to stand before them, so ranges are held back until a section is
    // full or the loop ends.
    auto flush = [&] {
        if (count == 0) return;
        cmap += std::to_string(count) + " beginbfrange\n" + ranges + "endbfrange\n";
        ranges.clear();
        count = 0;
    };
    for (int high = 0; high < 256; ++high) {
        if (high >= 0xD8 && high <= 0xDF) continue;
        char line[32];
        // Only the last byte may vary within one range, hence the blocks of 256. For high 0x41 the
        // line is <4100> <41FF> <4100>, which maps code 4142 to U+4142.
        std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", high, high, high);
        ranges += line;
        // A section may hold at most 100 entries, so the 248 blocks go out as 100, 100 and 48, the
        // last by the flush after the loop.
        if (++count == 100) flush();
    }
    flush();
    return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace

struct PdfContext::State {
    std::string path;
    // Set while there is a temporary file for close or the destructor to deal with; empty means
    // that close has run.
    std::string temporaryPath;
    std::string password;
    std::string creator;
    QPDF pdf;
    // Empty until the first text is drawn, so a document of images alone carries no font.
    std::optional<QPDFObjectHandle> font;
    // The page being drawn.
    bool inPage{ false };
    double width{ 0 };
    double height{ 0 };
    std::string content;
    QPDFObjectHandle images = QPDFObjectHandle::newDictionary();
    // The number of the next /Im name, counted from 0 again on each page.
    int imageCount{ 0 };

    QPDFObjectHandle& invisibleFont();
};

// Builds the font from the inside out (font file, descriptor, CID font, Type0 font) on the first
// call and returns the same indirect object afterwards, so pages refer to one copy.
QPDFObjectHandle& PdfContext::State::invisibleFont() {
    if (font) return *font;
    const std::string& trueType = InvisibleFont::trueTypeData();
    QPDFObjectHandle fontFile = pdf.newStream(trueType);
    // /Length1 is the length of the font data before any stream compression, so it stays right
    // however the writer stores the stream.
    fontFile.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(std::int64_t(trueType.size())));
    QPDFObjectHandle descriptor = QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName /InvisibleText /Flags 4 /FontBBox [0 " +
        std::to_string(InvisibleFont::kDescent) + " " + std::to_string(InvisibleFont::kAdvanceWidth) + " " +
        std::to_string(InvisibleFont::kAscent) + "] /ItalicAngle 0 /Ascent " +
        std::to_string(InvisibleFont::kAscent) + " /Descent " + std::to_string(InvisibleFont::kDescent) +
        " /CapHeight " + std::to_string(InvisibleFont::kAscent) + " /StemV 0 >>");
    descriptor.replaceKey("/FontFile2", fontFile);
    // Every CID draws the one empty glyph.
    std::string glyphMap(2 * 65536, '\0');
    // The map has two bytes per CID, high byte first, and only the low ones are set: CID 65 uses
    // bytes 130 and 131. The glyph number must therefore fit in one byte.
    for (size_t i = 1; i < glyphMap.size(); i += 2) glyphMap[i] = char(InvisibleFont::kGlyph);
    // /DW alone sets the width for all CIDs, so no table of single widths is needed.
    QPDFObjectHandle cidFont = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /InvisibleText /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /DW " +
        std::to_string(InvisibleFont::kAdvanceWidth) + " >>");
    cidFont.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
    cidFont.replaceKey("/CIDToGIDMap", pdf.newStream(glyphMap));
    // With Identity-H a two-byte code is the CID itself, so the four hex digits that
    // drawInvisibleText writes for a unit index both the glyph map and the ToUnicode map directly.
    QPDFObjectHandle type0 = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type0 /BaseFont /InvisibleText /Encoding /Identity-H >>");
    type0.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({ pdf.makeIndirectObject(cidFont) }));
    type0.replaceKey("/ToUnicode", pdf.newStream(toUnicodeCMap()));
    font = pdf.makeIndirectObject(type0);
    return *font;
}

// The temporary file goes in the target's own folder because rename cannot move a file from one
// file system to another.
std::unique_ptr<PdfContext> PdfContext::open(const std::string& path, const std::string& password,
                                             const std::string& creator, std::string* error) {
    auto state = std::make_unique<State>();
    state->path = path;
    state->password = password;
    state->creator = creator;
    const size_t slash = path.rfind('/');
    // "scans/a.pdf" splits into "scans" and "a.pdf", and a bare "a.pdf" uses the current folder.
    // For "/a.pdf" the folder is empty and the slash added below leads back to the root.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // As long a name as the file's own may be: the hidden one gives up the end of the name for its marks.
    std::string pattern = folder + "/" + boundedFileName("." + name, ".XXXXXX");
    // A path that is empty or ends in a slash names no file and is refused. mkstemp writes the
    // chosen name into pattern itself, so the later uses of pattern mean the real file.
    int fd = path.empty() || name.empty() ? -1 : ::mkstemp(pattern.data());
    if (fd < 0) {
        if (error) *error = "cannot create a file beside " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    ::fchmod(fd, 0644);
    ::close(fd);
    state->temporaryPath = pattern;
    try {
        // No PdfContext owns the state yet, so no destructor would remove the file; the handler
        // has to do it.
        state->pdf.emptyPDF();
    } catch (const std::exception& exception) {
        ::unlink(pattern.c_str());
        if (error) *error = exception.what();
        return nullptr;
    }
    // The constructor is private, out of reach of make_unique.
    return std::unique_ptr<PdfContext>(new PdfContext(std::move(state)));
}

PdfContext::PdfContext(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// Removes the temporary file of a context dropped without close. After close the path is empty, so
// nothing is touched.
PdfContext::~PdfContext() {
    if (!m_state->temporaryPath.empty()) ::unlink(m_state->temporaryPath.c_str());
}

void PdfContext::beginPage(double width, double height) {
    // A page still open is finished first, so its drawing is kept.
    if (m_state->inPage) endPage();
    m_state->inPage = true;
    m_state->width = width;
    m_state->height = height;
    m_state->content.clear();
    // A new dictionary, not an emptied one: the page just finished still refers to the old one.
    m_state->images = QPDFObjectHandle::newDictionary();
    m_state->imageCount = 0;
}

// Embeds the bytes as an image object of this document and adds the operators that draw it. Each
// call embeds its own copy, even of the same picture.
bool PdfContext::drawJpeg(const Data& jpeg, const AffineTransform& m) {
    auto frame = readJpegFrame(jpeg);
    if (!frame || !m_state->inPage) return false;
    // A non-finite value has no form as a number in a content stream.
    for (double value : { m.a, m.b, m.c, m.d, m.tx, m.ty }) {
        if (!std::isfinite(value)) return false;
    }
    // Indexed by component count; the empty entries 0 and 2 are not reached, since readJpegFrame
    // refuses those counts.
    static const char* const colourSpaces[] = { "", "/DeviceGray", "", "/DeviceRGB", "/DeviceCMYK" };
    QPDFObjectHandle image = m_state->pdf.newStream();
    // Naming the filter declares the data as already DCT-encoded, so the reader decodes it; null
    // means no decoding parameters.
    image.replaceStreamData(std::string(jpeg.begin(), jpeg.end()), QPDFObjectHandle::newName("/DCTDecode"),
                            QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(frame->width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(frame->height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colourSpaces[frame->components]));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/Interpolate", QPDFObjectHandle::newBool(true));
    // CMYK JPEGs are stored inverted, as Adobe's encoders write them.
    if (frame->components == 4) dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    // The same name goes into the page's image dictionary and its content, which is how Do finds
    // the image.
    const std::string name = "/Im" + std::to_string(m_state->imageCount++);
    m_state->images.replaceKey(name, image);
    // q and Q keep the matrix from affecting what is drawn later. With a 200, d 100, tx 10, ty 20
    // and no skew, the image covers x 10 to 210 and y 20 to 120.
    m_state->content += "q " + number(m.a) + " " + number(m.b) + " " + number(m.c) + " " + number(m.d) + " " +
                        number(m.tx) + " " + number(m.ty) + " cm " + name + " Do Q\n";
    return true;
}

void PdfContext::drawInvisibleText(std::u16string_view text, double x, double y, double fontSize,
                                   double horizontalScale) {
    if (!m_state->inPage || text.empty()) return;
    for (double value : { x, y, fontSize, horizontalScale }) {
        if (!std::isfinite(value)) return;
    }
    // Called for its effect: endPage lists the font only if it exists by then.
    m_state->invisibleFont();
    std::string codes;
    codes.reserve(text.size() * 4);
    for (char16_t unit : text) {
        char hex[8];
        // A surrogate becomes U+FFFD because the ToUnicode map has no range for it; "A" becomes
        // 0041.
        std::snprintf(hex, sizeof hex, "%04X", unsigned(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit));
        codes += hex;
    }
    // Render mode 3 neither fills nor strokes. Mode, font and scale outlast ET, so each line sets
    // all of them and depends on no earlier one.
    m_state->content += "BT 3 Tr /F0 " + number(fontSize) + " Tf " + number(horizontalScale) +
                        " Tz 1 0 0 1 " + number(x) + " " + number(y) + " Tm <" + codes + "> Tj ET\n";
}

// Does nothing when no page is open, so beginPage and close can call it freely.
void PdfContext::endPage() {
    State& state = *m_state;
    if (!state.inPage) return;
    state.inPage = false;
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page >>");
    page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 " + number(state.width) + " " +
                                                         number(state.height) + "]"));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    if (state.imageCount > 0) resources.replaceKey("/XObject", state.images);
    // The font may come from an earlier page, so the content is searched for this page's own text.
    // The search relies on the exact " Tj " that drawInvisibleText writes; other spacing there
    // would leave the page without its font.
    if (state.font && state.content.find(" Tj ") != std::string::npos) {
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F0", *state.font);
        resources.replaceKey("/Font", fonts);
    }
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", state.pdf.newStream(state.content));
    // false adds the page at the end, so pages keep the order in which they were finished.
    QPDFPageDocumentHelper(state.pdf).addPage(QPDFPageObjectHelper(state.pdf.makeIndirectObject(page)),
                                              false);
    state.content.clear();
}

bool PdfContext::close(std::string* error) {
    State& state = *m_state;
    if (state.temporaryPath.empty()) {
        if (error) *error = "already closed";
        return false;
    }
    // A page left open is included in the file.
    endPage();
    FILE* file = nullptr;
    bool written = false;
    try {
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(state.creator));
        state.pdf.getTrailer().replaceKey("/Info", state.pdf.makeIndirectObject(info));
        // Reopens the file made by open, so the permissions set there stay.
        file = std::fopen(state.temporaryPath.c_str(), "wb");
        if (!file) throw std::runtime_error(std::string("cannot write the file: ") + std::strerror(errno));
        // The last argument leaves closing to this method, which needs the file open for the flush
        // and sync below.
        QPDFWriter writer(state.pdf, state.temporaryPath.c_str(), file, false);
        if (!state.password.empty()) {
            writer.setR6EncryptionParameters(state.password.c_str(), state.password.c_str(), true, true, true,
                                             true, true, true, qpdf_r3p_full, true);
        }
        writer.write();
        // fflush hands the buffered bytes to the system and fsync sends them to the disk. Both
        // come before the rename, so that the target is not replaced by data not yet stored.
        if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
            throw std::runtime_error(std::string("cannot write the file: ") + std::strerror(errno));
        }
        written = true;
    } catch (const std::exception& exception) {
        if (error) *error = exception.what();
    }
    // The file is closed after a failure too, but a close error counts only if all went well
    // before, so the first reason is the one reported.
    if (file && std::fclose(file) != 0 && written) {
        written = false;
        if (error) *error = std::string("cannot write the file: ") + std::strerror(errno);
    }
    // rename replaces an existing target in one step, so a reader sees either the old file or the
    // new one.
    if (written && ::rename(state.temporaryPath.c_str(), state.path.c_str()) != 0) {
        written = false;
        if (error) *error = "cannot move the file to " + state.path + ": " + std::strerror(errno);
    }
    if (!written) ::unlink(state.temporaryPath.c_str());
    // Cleared on success and failure alike: a second close is refused, and the destructor has
    // nothing to remove.
    state.temporaryPath.clear();
    return written;
}

}  // namespace platform
