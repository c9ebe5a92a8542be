#pragma once

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

// A map from names to values that remembers insertion order: replacing the
// value of an existing key keeps its place, removing and re-adding a key moves
// it to the end. Lookups go through a hash; removals leave a hole that is
// squeezed out once holes outnumber the live entries, so large catalogues stay
// O(1) per change.
template <typename V> class OrderedMap
{
    struct Slot {
        QString key;
        V value{};
        bool live = false;
        qint64 seq = 0;
    };

public:
    class const_iterator
    {
    public:
        const_iterator(const std::vector<Slot>* storage, size_t pos)
            : m_slots(storage)
            , m_pos(pos)
        {
            skip();
        }
        const QString& key() const { return (*m_slots)[m_pos].key; }
        const V& value() const { return (*m_slots)[m_pos].value; }
        qint64 seq() const { return (*m_slots)[m_pos].seq; }
        const_iterator& operator++()
        {
            ++m_pos;
            skip();
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_pos == o.m_pos; }
        bool operator!=(const const_iterator& o) const { return m_pos != o.m_pos; }
        // Range-for yields the iterator itself, so loops read it.key()/it.value().
        const const_iterator& operator*() const { return *this; }

    private:
        void skip()
        {
            while (m_pos < m_slots->size() && !(*m_slots)[m_pos].live)
                ++m_pos;
        }
        const std::vector<Slot>* m_slots;
        size_t m_pos;
    };

    const_iterator begin() const { return const_iterator(&m_slots, 0); }
    const_iterator end() const { return const_iterator(&m_slots, m_slots.size()); }

    qsizetype size() const { return m_index.size(); }
    bool isEmpty() const { return m_index.isEmpty(); }
    bool contains(const QString& key) const { return m_index.contains(key); }

    const V* find(const QString& key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_slots[size_t(*it)].value;
    }
    V* find(const QString& key)
    {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_slots[size_t(*it)].value;
    }
    V value(const QString& key, const V& fallback = V{}) const
    {
        const V* v = find(key);
        return v ? *v : fallback;
    }

    // Sets the value; a new key goes to the end, an existing one keeps its place.
    void insert(const QString& key, V value) { insertAt(key, std::move(value), 0); }
    // The same, giving a new key the place number seq (greater than every
    // one given so far; 0: the next one). Every key has a place number that
    // grows with its place, so the order can be stored key by key.
    void insertAt(const QString& key, V value, qint64 seq)
    {
        if (V* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        m_lastSeq = seq > m_lastSeq ? seq : m_lastSeq + 1;
        m_index.insert(key, qsizetype(m_slots.size()));
        m_slots.push_back(Slot{key, std::move(value), true, m_lastSeq});
    }
    // The key's place number, 0 when absent.
    qint64 seqOf(const QString& key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? 0 : m_slots[size_t(*it)].seq;
    }

    // Removes the key; returns its value when it was present.
    bool remove(const QString& key, V* removed = nullptr)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd())
            return false;
        Slot& slot = m_slots[size_t(*it)];
        if (removed)
            *removed = std::move(slot.value);
        slot = Slot{};
        m_index.erase(it);
        if (m_slots.size() > 64 && m_slots.size() > size_t(m_index.size()) * 2)
            compact();
        return true;
    }

    // Place numbers keep growing across a clear.
    void clear()
    {
        m_slots.clear();
        m_index.clear();
    }

    void reserve(qsizetype n)
    {
        m_slots.reserve(size_t(n));
        m_index.reserve(n);
    }

    QList<QString> keys() const
    {
        QList<QString> out;
        out.reserve(size());
        for (const auto& e : *this)
            out.append(e.key());
        return out;
    }

    bool operator==(const OrderedMap& o) const
    {
        if (size() != o.size())
            return false;
        auto a = begin(), b = o.begin();
        for (; a != end(); ++a, ++b)
            if (a.key() != b.key() || !(a.value() == b.value()))
                return false;
        return true;
    }

private:
    void compact()
    {
        std::vector<Slot> kept;
        kept.reserve(size_t(m_index.size()));
        for (auto& s : m_slots)
            if (s.live)
                kept.push_back(std::move(s));
        m_slots = std::move(kept);
        for (size_t i = 0; i < m_slots.size(); ++i)
            m_index[m_slots[i].key] = qsizetype(i);
    }

    std::vector<Slot> m_slots;
    QHash<QString, qsizetype> m_index;
    qint64 m_lastSeq = 0;
};
