// MarkingPanel (being built).
