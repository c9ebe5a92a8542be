#pragma once

#include "invoices/client.h"

// A client with every field set (fiscal identity, address, accented text).
Client sampleFullClient();
// A client with only the required fields.
Client sampleMinimalClient();
