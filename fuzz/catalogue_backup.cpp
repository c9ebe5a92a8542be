// The catalogue backup file as the import checks it. A file that is
// accepted holds only texts within the limits, each reading in its shape;
// written back as a backup file, it is accepted again with the same writes.
// A refusal is always an AppError with a reason.
#include "catalogue/catalogue_backup.h"
#include "catalogue/catalogue_json.h"
#include "fuzz_check.h"

#include <QSet>
#include <cmath>

namespace
{
bool acceptable(const QString& text)
{
    if (text.size() > CatalogueBackup::kMaxTextLength)
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return false;
    return true;
}

std::optional<CatalogueBackup::Contents> checked(const QByteArray& bytes, const std::optional<QStringList>& stored)
{
    try {
        return CatalogueBackup::check(bytes, stored);
    } catch (const AppError& e) {
        FUZZ_CHECK(!e.message().isEmpty());
        return std::nullopt;
    }
}

// Every text the accepted file would store, checked again from the writes.
void checkWrites(const CatalogueBackup::Contents& contents)
{
    QSet<QString> listed;
    qsizetype items = 0;
    for (const auto& [key, text] : contents.writes) {
        if (key == QLatin1String("categories")) {
            for (const QString& name : CatalogueJson::readStringList(key, text))
                FUZZ_CHECK(acceptable(name));
        } else if (key == QLatin1String("categoryItems")) {
            for (const auto& e : CatalogueJson::readStringLists(key, text)) {
                FUZZ_CHECK(acceptable(e.key()));
                for (const QString& item : e.value()) {
                    FUZZ_CHECK(acceptable(item));
                    listed.insert(item);
                    ++items;
                }
            }
        } else if (key == QLatin1String("itemPrices")) {
            for (const auto& e : CatalogueJson::readPrices(key, text)) {
                FUZZ_CHECK(listed.contains(e.key()));
                FUZZ_CHECK(!e.value() || std::isfinite(*e.value()));
            }
        } else if (key == QLatin1String("VATCodes")) {
            for (const auto& e : CatalogueJson::readStrings(key, text)) {
                FUZZ_CHECK(listed.contains(e.key()));
                FUZZ_CHECK(acceptable(e.value()));
            }
        } else {
            for (const auto& e : CatalogueJson::readIntegers(key, text))
                FUZZ_CHECK(listed.contains(e.key()));
        }
    }
    FUZZ_CHECK(items <= CatalogueBackup::kMaxItems);
    FUZZ_EQUAL(items, contents.items);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    return 0;
}

// The first byte chooses the stored categories a file without its own is
// checked against: none, or the one category "Bar".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::optional<QStringList> stored
        = data[0] % 2 ? std::optional<QStringList>(QStringList{QStringLiteral("Bar")}) : std::nullopt;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const auto contents = checked(bytes, stored);
    if (!contents)
        return 0;
    checkWrites(*contents);

    nlohmann::ordered_json again = nlohmann::ordered_json::object();
    for (const auto& [key, text] : contents->writes)
        again[key.toStdString()] = text.toStdString();
    const auto twice = checked(QByteArray::fromStdString(again.dump()), stored);
    FUZZ_CHECK(twice.has_value());
    FUZZ_EQUAL(twice->writes, contents->writes);
    return 0;
}
