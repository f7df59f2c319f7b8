#pragma once
// Controls carry the names the program and its tests know them by.

#include <QLatin1String>

template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}
