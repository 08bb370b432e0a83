// numpy arrays over buffers the module fills: the array takes the buffer over and a capsule as
// its base frees it, so nothing is copied on the way to Python.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <type_traits>
#include <vector>

template <class Element = void, class Value, class Allocator>
pybind11::array arrayOwning(std::vector<Value, Allocator> &&values, std::vector<pybind11::ssize_t> shape)
{
    using Buffer = std::vector<Value, Allocator>;
    using Item = std::conditional_t<std::is_void_v<Element>, Value, Element>;
    static_assert(sizeof(Value) == sizeof(Item));
    auto *owned = new Buffer(std::move(values));
    pybind11::capsule base(owned, [](void *p) { delete static_cast<Buffer *>(p); });
    return pybind11::array_t<Item>(std::move(shape), reinterpret_cast<Item *>(owned->data()), base);
}

// A copy that Python may read and not write.
template <class Value>
pybind11::array readOnlyCopy(const std::vector<Value> &values)
{
    pybind11::array_t<Value> array(pybind11::ssize_t(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    array.attr("flags").attr("writeable") = false;
    return array;
}
