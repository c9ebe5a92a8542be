#include "commit_hook.h"

#include <mutex>

namespace
{
// Commits are reported from the store's helper thread too.
std::mutex& listenerMutex()
{
    static std::mutex mutex;
    return mutex;
}

CommitHook::Listener& listener()
{
    static CommitHook::Listener instance;
    return instance;
}
} // namespace

void CommitHook::setListener(Listener listener)
{
    std::lock_guard lock(listenerMutex());
    ::listener() = std::move(listener);
}

void CommitHook::committed(const QStringList& keys)
{
    Listener current;
    {
        std::lock_guard lock(listenerMutex());
        current = ::listener();
    }
    if (current)
        current(keys);
}
