#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

// A FatturaPA file as nested maps: the root's children by local name in
// document order; a leaf is its trimmed text, an element with children is
// the map of them (its own text dropped), and a name repeated under one
// parent becomes a list. Attributes, comments and the root's name are not
// kept. Takes the file's bytes so its own encoding declaration applies.
// Throws AppError for a signed (.p7m) file, a DTD or malformed XML.
nlohmann::ordered_json parseXmlToMap(const QByteArray& xml);

// Depth-first search in map order, also inside maps held in lists; null
// when no entry has that key.
nlohmann::ordered_json findXmlKey(const nlohmann::ordered_json& map, const QString& key);
