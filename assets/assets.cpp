// The pictures live in the resource system under :/assets/.
