#include "CommLayer.h"

TCommLayer::TCommLayer(TNow now)
    : TMessLog(std::move(now)) {}
