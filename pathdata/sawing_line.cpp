// Sawing-line import (being built).
