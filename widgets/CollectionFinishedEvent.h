// CollectionFinishedEvent.h: the event by which the collection window hands a finished
// collection (the raw data file name, in the event's string) to the main menu.
#pragma once

#include <wx/event.h>

class CollectionFinishedEvent : public wxCommandEvent
{
public:
    CollectionFinishedEvent(wxEventType type, int id) : wxCommandEvent(type, id) {}
    CollectionFinishedEvent(const CollectionFinishedEvent& other) : wxCommandEvent(other) {}
    ~CollectionFinishedEvent() override = default;
    wxEvent* Clone() const override { return new CollectionFinishedEvent(*this); }
};

wxDECLARE_EVENT(wxEVT_COLLECTION_FINISHED, CollectionFinishedEvent);

#define EVT_COLLECTION_FINISHED(fn) wx__DECLARE_EVT0(wxEVT_COLLECTION_FINISHED, &fn)
