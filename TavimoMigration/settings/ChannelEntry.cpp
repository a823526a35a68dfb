#include "ChannelEntry.h"
