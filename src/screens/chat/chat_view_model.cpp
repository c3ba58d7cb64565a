#include "chat_view_model.h"
