// The containers library is mostly header-only; this unit gives the archive an object file.
#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/Containers/StaticVector.h"
