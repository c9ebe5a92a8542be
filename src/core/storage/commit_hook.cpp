#include "commit_hook.h"

namespace
{
CommitHook::Listener& listener()
{
    static CommitHook::Listener instance;
    return instance;
}
} // namespace

void CommitHook::setListener(Listener listener)
{
    ::listener() = std::move(listener);
}

void CommitHook::committed(const QStringList& keys)
{
    if (::listener())
        ::listener()(keys);
}
