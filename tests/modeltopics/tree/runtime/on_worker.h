// the runtime
#pragma once
