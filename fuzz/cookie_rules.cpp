// Set-Cookie values joined as the session joins them, through both cookie
// rules.
#include "fuzz_check.h"
#include "portal/cookie_jar.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString setCookie = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    CookieJar kept;
    kept.applyKeptCookies(setCookie);
    for (const auto& [name, value] : kept.entries()) {
        FUZZ_CHECK(CookieJar::keptNames().contains(name));
        if (name == QLatin1String("JSESSIONID"))
            FUZZ_CHECK(!value.isEmpty());
    }
    // The same answer seen twice leaves the jar as it was after the first.
    const auto once = kept.entries();
    kept.applyKeptCookies(setCookie);
    FUZZ_EQUAL(kept.entries(), once);

    CookieJar redirect;
    redirect.applyRedirectCookies(setCookie);
    for (const auto& [name, value] : redirect.entries()) {
        FUZZ_CHECK(!name.contains(QLatin1Char(',')) && !name.contains(QLatin1Char(';')));
        FUZZ_CHECK(!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char(';')));
        FUZZ_EQUAL(redirect.value(name), std::optional<QString>(value));
    }
    const auto redirectOnce = redirect.entries();
    redirect.applyRedirectCookies(setCookie);
    FUZZ_EQUAL(redirect.entries(), redirectOnce);
    (void)redirect.headerText();
    return 0;
}
