// Command keys (being built).
