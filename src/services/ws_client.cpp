#include "ws_client.h"
