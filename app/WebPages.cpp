/*
 * Builds the product's page addresses from one site prefix, which the environment may replace, and
 * the share links, which carry the home page percent-encoded in their queries.
 */
#include "WebPages.h"

#include <QUrl>

#include <cstdlib>

namespace vidorra {

TWebPages TWebPages::FromEnvironment() {
    TWebPages pages;
    if (const char* site = std::getenv("VIDORRA_WEB_SITE"); site && *site) {
        pages.Site = site;
        // The trailing slash is added so that a page name appended to the site becomes a path
        // beneath it instead of running into the site's last word.
        if (pages.Site.back() != '/') pages.Site += '/';
    }
    return pages;
}

std::string TWebPages::Guide() const { return Site + "guide/video-converters.htm"; }
std::string TWebPages::Contact() const { return Site + "contact.htm"; }

std::string TWebPages::FacebookShare() const {
    return "https://www.facebook.com/sharer.php?u=" + PercentEncoded(Home());
}

std::string TWebPages::TwitterShare() const {
    std::string text = ProductName;
    for (char& c : text)
        if (c == ' ') c = '+';
    // The "+" standing for blanks is the query's own notation and stays as it is.
    return "https://twitter.com/share?original_referer=" + PercentEncoded(Home()) + "&text=" + PercentEncoded(text, "+");
}

std::string PercentEncoded(const std::string& AText, const std::string& AKeep) {
    // fromStdString reads the text as UTF-8, so each non-ASCII character becomes several percent
    // escapes.
    return QUrl::toPercentEncoding(QString::fromStdString(AText), QByteArray::fromStdString(AKeep)).toStdString();
}

}  // namespace vidorra
