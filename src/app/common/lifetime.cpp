#include "lifetime.h"

void Lifetime::keepWith(QObject* object, QObject* owner) const
{
    if (!object || !owner || object == owner || object->thread() != owner->thread())
        return;
    object->setParent(owner);
}
