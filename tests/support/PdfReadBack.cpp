/*
 * Runs command-line PDF tools and turns what they print or write into values a test can compare.
 * Where a tool writes files, they go into the caller's folder under fixed names, are read back and
 * then removed, so calls of the same function must not share a folder at the same time. Trouble
 * with a tool tends to show as an empty result, so a test should check that it got something
 * before it looks closer.
 */
#include "tests/support/PdfReadBack.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "platform/foundation/FileUtilities.h"

namespace folivan::testing {

std::map<std::string, std::string> pdfInfo(const std::string& pdf, const std::vector<std::string>& extra) {
    std::vector<std::string> argv = { "pdfinfo" };
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(pdf);
    std::map<std::string, std::string> info;
    auto result = runProgram(argv);
    if (!result.succeeded()) return info;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first colon splits, so "CreationDate:   Mon 10:30:00" gives the key
        // "CreationDate" and the value "Mon 10:30:00". A key that comes again replaces the earlier
        // value.
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        auto start = line.find_first_not_of(' ', colon + 1);
        info[line.substr(0, colon)] = start == std::string::npos ? "" : line.substr(start);
    }
    return info;
}

std::vector<platform::Data> extractedImages(const std::string& pdf, const std::string& folder,
                                            const std::string& password) {
    const std::string prefix = folder + "/extracted";
    std::vector<std::string> argv = { "pdfimages", "-j" };
    if (!password.empty()) argv.insert(argv.end(), { "-upw", password });
    argv.insert(argv.end(), { pdf, prefix });
    std::vector<platform::Data> images;
    if (!runProgram(argv).succeeded()) return images;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Whatever starts with this prefix is taken for an image and removed, so the folder must
        // hold no other file named so.
        if (entry.path().filename().string().rfind("extracted", 0) == 0)
            names.push_back(entry.path().string());
    }
    // Directory order is unspecified. The tool pads its numbers with zeros, so sorting by name
    // puts extracted-002 before extracted-010.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        // An unreadable file still adds an empty entry, which keeps the count and the positions of
        // the others right.
        images.push_back(platform::readFile(name).value_or(platform::Data{}));
        std::filesystem::remove(name);
    }
    return images;
}

std::vector<int> Raster::at(int x, int y) const {
    // Rows follow each other without padding, three bytes a pixel: at width 100, the pixel (2, 1)
    // starts at (100 + 2) * 3 = 306. The point must lie inside the raster.
    const size_t offset = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return { rgb[offset], rgb[offset + 1], rgb[offset + 2] };
}

Raster renderedPage(const std::string& pdf, const std::string& folder, int dpi, const std::string& password) {
    const std::string prefix = folder + "/rendered";
    Raster raster;
    std::vector<std::string> arguments = { "pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1" };
    if (!password.empty()) arguments.insert(arguments.end(), { "-upw", password });
    // With -singlefile the tool adds no page number to the name, so the output is exactly the
    // prefix and ".ppm".
    arguments.insert(arguments.end(), { "-singlefile", pdf, prefix });
    if (!runProgram(arguments).succeeded()) return raster;
    auto bytes = platform::readFile(prefix + ".ppm");
    std::filesystem::remove(prefix + ".ppm");
    if (!bytes) return raster;
    // "P6 <width> <height> 255" and one white-space byte, then the pixels.
    std::string header(bytes->begin(), bytes->begin() + std::min<size_t>(bytes->size(), 64));
    std::istringstream fields(header);
    std::string magic;
    int maximum = 0;
    fields >> magic >> raster.width >> raster.height >> maximum;
    // Reading the maximum stops right behind its last digit, and one white-space byte follows. For
    // "P6\n100 50\n255\n" that position is 13, so the pixels start at 14 and take 100 * 50 * 3 =
    // 15000 bytes.
    const size_t start = size_t(fields.tellg()) + 1;
    const size_t size = size_t(raster.width) * size_t(raster.height) * 3;
    // Returns a fresh raster, since this one already holds the width and height read from the
    // header.
    if (magic != "P6" || maximum != 255 || start + size > bytes->size()) return {};
    raster.rgb.assign(bytes->begin() + std::ptrdiff_t(start), bytes->begin() + std::ptrdiff_t(start + size));
    return raster;
}

// Read with sscanf rather than std::regex, whose compiler (GCC 12) warns of its own state as used
// uninitialised.
std::vector<BoxedWord> boxedWords(const std::string& pdf) {
    std::vector<BoxedWord> words;
    auto result = runProgram({ "pdftotext", "-bbox", pdf, "-" });
    const std::string& out = result.out;
    for (size_t at = out.find("<word "); at != std::string::npos; at = out.find("<word ", at + 1)) {
        BoxedWord found;
        // sscanf does not count %n in its result. This stays 0 when the closing quote and bracket
        // after the fourth number do not match, which is how a half-matched tag is told from a
        // whole one.
        int textStart = 0;
        if (std::sscanf(out.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n",
                        &found.xMin, &found.yMin, &found.xMax, &found.yMax, &textStart) != 4 ||
            textStart == 0)
            continue;
        const size_t textEnd = out.find("</word>", at + size_t(textStart));
        if (textEnd == std::string::npos) break;
        // The text is kept as the tool printed it, so escaped characters stay escaped.
        found.text = out.substr(at + size_t(textStart), textEnd - at - size_t(textStart));
        words.push_back(found);
    }
    return words;
}

std::vector<std::vector<std::string>> fontLines(const std::string& pdf) {
    std::vector<std::vector<std::string>> lines;
    auto result = runProgram({ "pdffonts", pdf });
    if (!result.succeeded()) return lines;
    std::istringstream out(result.out);
    std::string line;
    // Two heading lines: the column names and their underlines.
    for (int heading = 0; heading < 2; ++heading) std::getline(out, line);
    while (std::getline(out, line)) {
        std::istringstream words(line);
        lines.emplace_back();
        for (std::string word; words >> word;) lines.back().push_back(word);
    }
    return lines;
}

bool holdsWords(const std::vector<std::vector<std::string>>& lines, const std::vector<std::string>& words) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::vector<std::string>& line) {
        // The words must be neighbours within one line; a run that spans two fonts does not count.
        // An empty list of words matches as soon as some line has a word.
        return std::search(line.begin(), line.end(), words.begin(), words.end()) != line.end();
    });
}

std::vector<TextRun> textRuns(const std::string& pdf, const std::string& folder) {
    const std::string expanded = folder + "/expanded.pdf";
    std::vector<TextRun> runs;
    // Uncompressed streams outside object streams are what make the text operators findable by a
    // plain search below.
    auto result = runProgram({ "qpdf", "--qdf", "--object-streams=disable", pdf, expanded });
    auto bytes = platform::readFile(expanded);
    // Removed before the checks, so that a failed run leaves nothing behind either.
    std::filesystem::remove(expanded);
    if (result.status != 0 && result.status != 3) return runs;  // 3: warnings only
    if (!bytes) return runs;
    const std::string text(bytes->begin(), bytes->end());
    for (size_t at = text.find("BT 3 Tr /F0 "); at != std::string::npos;
         at = text.find("BT 3 Tr /F0 ", at + 1)) {
        TextRun found;
        // Room for 4095 digits and the terminator. A longer string stops the match before "> Tj
        // ET", end stays 0 and the run is skipped.
        char hexDigits[4096] = "";
        int end = 0;
        if (std::sscanf(text.c_str() + at,
                        "BT 3 Tr /F0 %lf Tf %lf Tz 1 0 0 1 %lf %lf Tm <%4095[0-9A-Fa-f]> Tj ET%n",
                        &found.size, &found.scale, &found.x, &found.y, hexDigits, &end) != 5 ||
            end == 0)
            continue;
        const std::string hex = hexDigits;
        // Four hex digits make one UTF-16 unit: "00480069" gives 0x0048 and 0x0069, "Hi". A
        // remainder of fewer than four digits is dropped.
        for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
            found.text.push_back(char16_t(std::stoi(hex.substr(i, 4), nullptr, 16)));
        }
        runs.push_back(found);
    }
    return runs;
}

}  // namespace folivan::testing
