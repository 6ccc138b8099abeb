// CollectionFinishedEvent.cpp: the program-wide event type number, taken at static start-up.
#include "CollectionFinishedEvent.h"

wxDEFINE_EVENT(wxEVT_COLLECTION_FINISHED, CollectionFinishedEvent);
