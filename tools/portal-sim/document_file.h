#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace PortalSim
{

struct StoredDocument;

// The documents a simulated portal keeps, in a JSON file of their own, so
// that a portal started again on the same file (the demo's) still finds
// every document and goes on with the numbering where it stopped.
struct DocumentFile {
    QList<StoredDocument> documents;
    int counter = 0; // the last document number handed out

    // What the file holds; an empty archive when it does not exist yet.
    // Nullopt, with `problem` set, when it cannot be read.
    static std::optional<DocumentFile> load(const QString& path, QString* problem);
    // Writes the whole file (replaced at once, never half written); false,
    // with `problem` set, when it cannot.
    bool save(const QString& path, QString* problem) const;
};

} // namespace PortalSim
