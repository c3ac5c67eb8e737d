// The card calling the loader: what the include rules must refuse.
#include "card/card.h"
#include "platform/clock.h"
#include "sequence/loader.h"
