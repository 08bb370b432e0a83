// numpy arrays over buffers the module fills: the array takes the buffer over and a capsule as
// its base frees it, so nothing is copied on the way to Python.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

template <class Value, class Element = Value>
pybind11::array arrayOwning(std::vector<Value> &&values, std::vector<pybind11::ssize_t> shape)
{
    static_assert(sizeof(Value) == sizeof(Element));
    auto *owned = new std::vector<Value>(std::move(values));
    pybind11::capsule base(owned, [](void *p) { delete static_cast<std::vector<Value> *>(p); });
    return pybind11::array_t<Element>(std::move(shape), reinterpret_cast<Element *>(owned->data()), base);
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
