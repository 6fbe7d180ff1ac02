#pragma once
// A first-in first-out sequence of trivially copyable values in one circular array: adding at
// the end and taking from the front cost no allocation once the array has grown to the largest
// length used. Not thread-safe; its owner guards it.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Controller {

template <typename T>
class CRingBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "values are moved as bytes");

public:
    CRingBuffer() = default;
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // The value `index` places behind the front; the index must be below size().
    T& operator[](std::size_t index) { return m_slots[(m_head + index) & m_mask]; }
    const T& operator[](std::size_t index) const { return m_slots[(m_head + index) & m_mask]; }
    // As operator[], but throws std::out_of_range for an index not below size().
    const T& at(std::size_t index) const
    {
        if (index >= m_size)
            throw std::out_of_range("CRingBuffer::at");
        return (*this)[index];
    }
    T& front() { return m_slots[m_head]; }
    // The value added last; the sequence must not be empty.
    T& back() { return m_slots[(m_head + m_size - 1) & m_mask]; }

    void push_back(const T& value) { push_slot() = value; }
    // Adds a value at the end and returns it, to be filled in by the caller.
    T& push_slot()
    {
        if (m_size == m_capacity)
            Grow(m_size + 1);
        return m_slots[(m_head + m_size++) & m_mask];
    }
    // Appends `count` values in order.
    void append(const T* values, std::size_t count)
    {
        if (m_size + count > m_capacity)
            Grow(m_size + count);
        for (std::size_t i = 0; i < count; ++i)
            m_slots[(m_head + m_size + i) & m_mask] = values[i];
        m_size += count;
    }
    void pop_front()
    {
        m_head = (m_head + 1) & m_mask;
        --m_size;
    }
    // Takes the front value off; the sequence must not be empty.
    T take_front()
    {
        const T value = m_slots[m_head];
        pop_front();
        return value;
    }
    void clear()
    {
        m_head = 0;
        m_size = 0;
    }
    // Makes room for `count` values without a further allocation.
    void reserve(std::size_t count)
    {
        if (count > m_capacity)
            Grow(count);
    }
    // Removes the value at `index` (below size()); the others keep their order.
    void erase(std::size_t index)
    {
        for (std::size_t i = index; i + 1 < m_size; ++i)
            (*this)[i] = (*this)[i + 1];
        --m_size;
    }
    // Removes every value for which `remove(value)` is true; the others keep their order. A
    // predicate that takes the value by non-const reference may change the values it keeps.
    template <typename Predicate>
    std::size_t erase_if(Predicate remove)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_size; ++i) {
            T value = (*this)[i];
            if (!remove(value))
                (*this)[kept++] = value;
        }
        const std::size_t removed = m_size - kept;
        m_size = kept;
        return removed;
    }
    template <typename Function>
    void for_each(Function function) const
    {
        for (std::size_t i = 0; i < m_size; ++i)
            function((*this)[i]);
    }
    void swap(CRingBuffer& other) noexcept
    {
        std::swap(m_slots, other.m_slots);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_mask, other.m_mask);
        std::swap(m_head, other.m_head);
        std::swap(m_size, other.m_size);
    }

private:
    void Grow(std::size_t needed)
    {
        std::size_t capacity = m_capacity ? m_capacity : 16;
        while (capacity < needed)
            capacity *= 2;
        auto cells = std::make_unique<T[]>(capacity);
        for (std::size_t i = 0; i < m_size; ++i)
            cells[i] = (*this)[i];
        m_slots = std::move(cells);
        m_capacity = capacity;
        m_mask = capacity - 1;
        m_head = 0;
    }

    std::unique_ptr<T[]> m_slots;
    std::size_t m_capacity = 0;   // a power of two, or 0
    std::size_t m_mask = 0;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};

} // namespace Controller
