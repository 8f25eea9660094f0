// A store file reaching up to the bridge: the layering check must refuse it.
#include "bridge/dispatcher.h"
