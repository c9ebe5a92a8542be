#pragma once

#include <QStringList>
#include <functional>

// Test builds only (LIRENZA_TEST_HOOKS): a listener told after every durable
// commit of a preference store, with the keys that commit wrote (from the
// store's helper thread for its lazy commits, one commit at a time). The
// kill-point tests end the process there, to see each step survive a crash.
// The packaged build has neither this file nor the calls.
namespace CommitHook
{
using Listener = std::function<void(const QStringList& keys)>;
void setListener(Listener listener);
void committed(const QStringList& keys);
} // namespace CommitHook
