// Must not compile: the Linux layer knows nothing of the time service.
#include "feeds/chrony_sock_feed.h"
