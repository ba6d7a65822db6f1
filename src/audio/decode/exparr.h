// ExpArr: an array of trivially copyable items that grows by a fixed step
// plus twice its capacity. Index errors are program errors: a failed check
// reports the expression, the source and the line, then ends the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

[[noreturn]] inline void ExpArrAssertFailed(const char* expression, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file ExpArr.h, line %d\n", expression, line);
    std::abort();
}

#define EXPARR_CHECK(expression, text) ((expression) ? void(0) : ExpArrAssertFailed(text, __LINE__))

template <class T>
class ExpArr {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit ExpArr(std::int32_t growth = 25) : growth_(growth) {}
    ~ExpArr() { delete[] items_; }
    ExpArr(const ExpArr&) = delete;
    ExpArr& operator=(const ExpArr&) = delete;

    std::int32_t NrOfItems() const { return count_; }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t Growth() const { return growth_; }

    T& operator[](std::int32_t Index) {
        EXPARR_CHECK(0 <= Index && Index < NrOfItems(), "0 <= Index && Index < NrOfItems");
        return items_[Index];
    }
    const T& operator[](std::int32_t Index) const {
        EXPARR_CHECK(0 <= Index && Index < NrOfItems(), "0 <= Index && Index < NrOfItems");
        return items_[Index];
    }

    // Appends one item; false (and nothing changes) when memory runs out.
    bool Append(const T& item) {
        if (count_ == capacity_) {
            std::int32_t capacity = growth_ + 2 * capacity_;
            T* items = new (std::nothrow) T[capacity];
            if (!items) return false;
            if (count_) std::memcpy(items, items_, sizeof(T) * std::size_t(count_));
            delete[] items_;
            items_ = items;
            capacity_ = capacity;
        }
        items_[count_++] = item;
        return true;
    }

    void Remove(std::int32_t StartIndex, std::int32_t NrOfItemsToRemove) {
        EXPARR_CHECK(StartIndex + NrOfItemsToRemove <= NrOfItems(), "StartIndex + NrOfItemsToRemove <= NrOfItems");
        if (NrOfItemsToRemove <= 0) return;
        std::memmove(items_ + StartIndex, items_ + StartIndex + NrOfItemsToRemove,
                     sizeof(T) * std::size_t(count_ - StartIndex - NrOfItemsToRemove));
        count_ -= NrOfItemsToRemove;
    }

    // Empties the array; frees its storage when it has grown past one step.
    void Clear() {
        count_ = 0;
        if (capacity_ > growth_) {
            delete[] items_;
            items_ = nullptr;
            capacity_ = 0;
        }
    }

private:
    T* items_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t growth_;
};
