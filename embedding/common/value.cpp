/*
 * Finds a map entry by scanning in order, so the first of duplicate keys wins.
 */
#include "embedding/common/value.h"

namespace embedding {

const Value* Value::find(const Value& key) const {
    const ValueMap* map = as<ValueMap>();
    if (!map) return nullptr;
    for (const auto& [k, v] : *map)
        if (k == key) return &v;
    return nullptr;
}

}  // namespace embedding
