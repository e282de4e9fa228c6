// The web pages the Help menu and the two sharing buttons open: the product site's guide, contact
// and home pages and the two share pages. The site is a configuration value: a built-in default
// that the environment variable VIDORRA_WEB_SITE overrides.
#pragma once

#include <string>

namespace vidorra {

inline constexpr const char* ProductName = "Vidorra";

struct TWebPages {
    std::string Site = "http://www.kestrune.com/";  // the home page, ending with "/"

    static TWebPages FromEnvironment();

    std::string Home() const { return Site; }
    std::string Guide() const;    // "guide/video-converters.htm"
    std::string Contact() const;  // "contact.htm"
    // Facebook's share page with the home page as "u".
    std::string FacebookShare() const;
    // Twitter's share page with the home page as "original_referer" and the product name, its
    // blanks replaced by "+", as "text".
    std::string TwitterShare() const;
};

// AText percent-encoded for a query value (UTF-8; unreserved characters and the ones in AKeep stay).
std::string PercentEncoded(const std::string& AText, const std::string& AKeep = "");

}  // namespace vidorra
