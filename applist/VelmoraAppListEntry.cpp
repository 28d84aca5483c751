/*
 * Turns one JSON object into a finished cell: the constructor reads the fields through helpers
 * that answer bad input with an empty optional or 0, then fills the subviews from the results.
 * layoutSubviews places those subviews, derives m_contentHeight from the width and the text, and
 * has the table measure again when the height changed. Pictures take a separate path:
 * downloadImages starts the requests, their completions decode and cache on the given queue, and
 * the image is handed to its view on the main thread.
 */
#include "applist/VelmoraAppListEntry.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <string_view>

#include "applist/URLOpener.h"
#include "applist/VelmoraAppsiOSLib.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/net/HttpClient.h"
#include "platform/net/URLCache.h"
#include "platform/services/Launcher.h"

namespace folivan {
namespace {

using platform::Dictionary;
using platform::Value;

std::optional<std::string> stringField(const Dictionary& dictionary, const std::string& key) {
    auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->second.isString()) return std::nullopt;
    return *found->second.string();
}

// Cut at a character boundary, never inside a UTF-8 sequence.
std::string truncatedAt(const std::string& text, size_t limit, bool countCharacters) {
    // Counts the characters begun before position i. Bytes of the form 10xxxxxx continue a
    // character, so they neither count nor serve as a place to cut.
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (!starts) continue;
        // In byte mode the cut falls on the first character start at or after the limit, so a
        // character that straddles it is kept whole: "aéb" with a limit of 2 gives "aé", which is
        // 3 bytes.
        if ((countCharacters ? characters : i) >= limit) return text.substr(0, i);
        ++characters;
    }
    return text;
}

// A number read without the user's locale: the whole text for strict readings, else its leading number.
std::optional<double> readNumber(const std::string& text, bool whole) {
    double value = 0;
    // from_chars accepts neither leading blanks nor a plus sign. For "4.99 EUR" the loose reading
    // gives 4.99, while the strict one refuses it because end stops before the blank.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || (whole && end != text.data() + text.size())) return std::nullopt;
    return value;
}

// Accepts an integer, a real or a numeric text, provided it is a whole number that fits an int:
// 42, 42.0 and "42" all give 42, while 4.5 and "42x" give 0. A caller can't tell such a refusal
// from a real 0.
int checkedInt(const Value& value) {
    std::optional<double> number;
    if (value.isInteger()) {
        std::int64_t integer = value.integerValue();
        // Compared in 64 bits before narrowing, so 3000000000 becomes 0 and not a wrapped number.
        bool fits = integer >= std::numeric_limits<int>::min() && integer <= std::numeric_limits<int>::max();
        return fits ? static_cast<int>(integer) : 0;
    }
    if (value.isReal()) number = value.doubleValue();
    if (const std::string* text = value.string()) number = readNumber(*text, true);
    // The range is tested before the cast because converting a double outside int's range is
    // undefined. The finite test is needed because from_chars also reads "inf" and "nan".
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number ||
        *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(*number);
}

// "yyyy-MM-dd HH:mm:ss" on the 24-hour clock, digits and separators exactly, in the local time zone.
std::optional<platform::Date> parseDate(const std::optional<std::string>& text) {
    static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
    if (!text || text->size() != shape.size()) return std::nullopt;
    for (size_t i = 0; i < shape.size(); ++i) {
        bool digit = (*text)[i] >= '0' && (*text)[i] <= '9';
        // Past this loop the digit positions hold plain digits, so the stoi calls below can't
        // throw.
        if (shape[i] == 'd' ? !digit : (*text)[i] != shape[i]) return std::nullopt;
    }
    auto field = [&](size_t at, size_t length) { return std::stoi(text->substr(at, length)); };
    std::tm parsed{};
    // tm counts years from 1900 and months from 0: "2012-03-05" is stored as 112, 2 and 5.
    parsed.tm_year = field(0, 4) - 1900;
    parsed.tm_mon = field(5, 2) - 1;
    parsed.tm_mday = field(8, 2);
    parsed.tm_hour = field(11, 2);
    parsed.tm_min = field(14, 2);
    parsed.tm_sec = field(17, 2);
    // Lets mktime work out whether daylight saving time applies on that date.
    parsed.tm_isdst = -1;
    // mktime rewrites its argument, so it gets a copy and the fields as read stay available for
    // the comparison.
    std::tm normalised = parsed;
    std::time_t seconds = std::mktime(&normalised);
    // A day or time that does not exist (the 31st of April, 25 o'clock) comes back moved: refuse it.
    if (seconds == -1 || normalised.tm_mday != parsed.tm_mday || normalised.tm_mon != parsed.tm_mon ||
        parsed.tm_hour > 23 || parsed.tm_min > 59 || parsed.tm_sec > 59)
        return std::nullopt;
    return platform::Date::fromTimeIntervalSince1970(static_cast<double>(seconds));
}

// A missing, unreadable, zero or negative price shows as the localized "FREE". Otherwise the
// service's own text is shown and not the parsed number, so "0.90" with "EUR" reads "0.90 EUR" and
// keeps its last zero.
std::string priceText(const std::optional<std::string>& price, const std::optional<std::string>& currency) {
    std::optional<double> value = price ? readNumber(*price, false) : std::nullopt;
    if (!value || !std::isfinite(*value) || *value <= 0) return platform::localized("FREE");
    return currency ? platform::format("%@ %@", *price, *currency) : *price;
}

// Changes ASCII letters only, whatever the locale, so "iOS" matches the "ios" that tapped compares
// with.
std::string lowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

// Pictures are addressed relative to the list service. Without a configured service, or without
// the field, there is no URL and downloadImages skips that picture.
std::optional<platform::URL> serviceURL(const std::optional<std::string>& component) {
    auto base = VelmoraAppsiOSLib::serviceBaseURL();
    if (!component || !base) return std::nullopt;
    return base->appendingPathComponent(*component);
}

}  // namespace

// The dictionary is also kept whole in m_originalData, where the caps on name and description do
// not apply.
VelmoraAppListEntry::VelmoraAppListEntry(const Dictionary& dictionary)
    : TableViewCell(Style::Default), m_originalData(dictionary) {
    m_applicationId = stringField(dictionary, "app_id");
    m_bannerURL = serviceURL(stringField(dictionary, "banner"));
    m_creationDate = parseDate(stringField(dictionary, "created"));
    m_currencyUnit = stringField(dictionary, "currency");
    if (auto text = stringField(dictionary, "description"))
        m_descriptionText = truncatedAt(*text, maxDescriptionBytes, false);
    m_iconURL = serviceURL(stringField(dictionary, "icon"));
    if (auto found = dictionary.find("id"); found != dictionary.end()) m_idNumber = checkedInt(found->second);
    if (auto link = stringField(dictionary, "link")) m_linkURL = platform::URL::parse(*link);
    m_modificationDate = parseDate(stringField(dictionary, "modified"));
    if (auto text = stringField(dictionary, "name")) m_name = truncatedAt(*text, maxNameCharacters, true);
    if (auto text = stringField(dictionary, "platform")) m_platformString = lowercase(*text);
    m_priceString = stringField(dictionary, "price");

    setAutoresizesSubviews(false);
    setClipsToBounds(true);
    setAutoresizingMask(FlexibleWidth);
    setAccessoryType(AccessoryType::None);

    m_uiBanner->setContentMode(platform::ContentMode::ScaleAspectFit);
    m_uiBanner->setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
    m_uiIcon->setContentMode(platform::ContentMode::ScaleAspectFit);
    m_uiIcon->setAutoresizingMask(FlexibleRightMargin | FlexibleBottomMargin);
    m_uiName->setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
    m_uiName->setFont(platform::Font::boldSystemFont(17));
    // The name shares the top line with the icon and the price: a longer one shrinks before it is cut.
    m_uiName->setAdjustsFontSizeToFitWidth(true);
    m_uiName->setMinimumFontSize(12);
    m_uiName->setText(m_name.value_or(""));
    m_uiPrice->setTextAlignment(platform::TextAlignment::Right);
    m_uiPrice->setAutoresizingMask(FlexibleLeftMargin | FlexibleBottomMargin);
    m_uiPrice->setFont(platform::Font::systemFont(15));
    m_uiPrice->setText(priceText(m_priceString, m_currencyUnit));
    m_uiDescription->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_uiDescription->setFont(platform::Font::systemFont(14));
    m_uiDescription->setText(m_descriptionText.value_or(""));
    for (platform::View* view : std::initializer_list<platform::View*>{
             m_uiBanner.get(), m_uiIcon.get(), m_uiName.get(), m_uiPrice.get(), m_uiDescription.get() }) {
        // With interaction off, a touch on one of these views is left to the cell, so it can still
        // select the row.
        view->setBackgroundColor(platform::Color::clear());
        view->setUserInteractionEnabled(false);
        contentView().addSubview(view->shared_from_this());
    }
}

void VelmoraAppListEntry::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // At a width of 320 the banner covers y 30 to 190 and the description starts at 195. The name
    // runs from x 88 to 220, where the price begins.
    double w = contentView().bounds().width();
    m_uiBanner->setFrame({ 0, 30, w, w / 2 });
    m_uiIcon->setFrame({ 30, 5, 50, 50 });
    m_uiName->setFrame({ 88, 5, w - 188, 25 });
    m_uiPrice->setFrame({ w - 100, 5, 85, 25 });
    // The large height lets the text view report the full height its text takes at this width; an
    // empty text counts as 0.
    double text =
        m_uiDescription->text().empty() ? 0 : m_uiDescription->sizeThatFits({ w - 10, 10000 }).height;
    m_uiDescription->setFrame({ 5, w / 2 + 35, w - 10, text + 30 });
    // The lower edge of the description: at a width of 320 with 40 points of text it is 195 + 70 =
    // 265.
    double needed = (w / 2 + 35) + (text + 30);
    // Ends the cycle: the table update below can lay this cell out again, and an unchanged height
    // must not queue another update.
    if (needed == m_contentHeight) return;
    m_contentHeight = needed;
    setBounds({ 0, 0, w, needed });
    if (auto shown = m_table.lock()) {
        std::weak_ptr<platform::TableView> weakTable = shown;
        // An empty update makes the table ask for its row heights again. It is queued so that it
        // runs after the current layout pass and not inside it.
        platform::DispatchQueue::main().async([weakTable] {
            if (auto table = weakTable.lock()) {
                table->beginUpdates();
                table->endUpdates();
            }
        });
    }
}

// Can be called again: a view that already has its image is skipped. The entry must be owned by a
// shared_ptr by now, since requestImage calls shared_from_this.
void VelmoraAppListEntry::downloadImages(platform::OperationQueue& queue) {
    if (!m_uiIcon->image() && m_iconURL) requestImage(*m_iconURL, queue, false);
    if (!m_uiBanner->image() && m_bannerURL) requestImage(*m_bannerURL, queue, true);
}

void VelmoraAppListEntry::requestImage(const platform::URL& url, platform::OperationQueue& queue,
                                       bool banner) {
    // Held weakly, so a slow download does not keep an entry alive after its list was replaced.
    std::weak_ptr<VelmoraAppListEntry> weakSelf =
        std::static_pointer_cast<VelmoraAppListEntry>(shared_from_this());
    platform::HttpRequest request = VelmoraAppsiOSLib::requestWithURL(url);
    request.maxBodySize = maxImageBytes;
    std::string key = url.string();
    platform::HttpClient::send(request, queue, [weakSelf, key, banner](platform::HttpResponse response) {
        const char* what = banner ? "banner" : "icon";
        std::optional<platform::Data> data;
        bool cached = false;
        // A request that did not succeed falls back to the bytes last stored under the same URL.
        if (!response.succeeded()) {
            data = platform::URLCache::shared().cachedData(key);
            cached = data.has_value();
            if (cached)
                platform::Console::write(
                    platform::format("MORE: Using cached application %s because of failed request", what));
        } else {
            data = std::move(response.body);
            platform::Console::write(platform::format("MORE: downloaded application %s", what));
        }
        if (!data) {
            platform::Console::write(platform::format("MORE: unable to download %s", what));
            return;
        }
        // Decoded here, on the download queue, to keep that work off the main thread. If it fails,
        // the view gets no image and its spinner goes on.
        std::shared_ptr<const platform::Image> image = platform::ImageDecoder::decode(*data, maxImageSide);
        if (!image) return;
        // Stored only after decoding worked, so a damaged reply does not replace a good cached
        // picture. Bytes that came from the cache are not written back.
        if (!cached) platform::URLCache::shared().store(key, *data);
        platform::DispatchQueue::main().async([weakSelf, image, banner] {
            if (auto self = weakSelf.lock()) (banner ? self->m_uiBanner : self->m_uiIcon)->setImage(image);
        });
    });
}

// A missing platform compares unequal to "ios" and takes the direct way. The opener's weak pointer
// can be dropped because the opener holds itself.
void VelmoraAppListEntry::tapped() {
    if (!m_linkURL || !m_linkURL->isHttp()) return;
    if (m_platformString == "ios")
        URLOpener::openURL(m_linkURL->string());
    else
        platform::Launcher::openTellingFailure(m_linkURL->string(), "");
}

}  // namespace folivan
