#include "await.h"
