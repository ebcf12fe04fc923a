// Marking run (being built).
